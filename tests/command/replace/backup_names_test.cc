// SPDX-License-Identifier: Apache-2.0
// Two edges of the backup's name: the hard links that only look like the
// link an editor killed before its rename leaves (the same length, or
// the same start) are other hard links, which the edit refuses to cut,
// while the stray link itself is cleared; and a file whose name is one
// byte short of the longest gets its backup, whose name is then exactly
// the longest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

TEST(GrelmEntryBackupNames, OnlyTheBackupsOwnTemporaryNameIsAStrayLink) {
  struct Case {
    const char* what;
    const char* name;
    bool stray;
    const char* also = nullptr;  // another hard link beside it
  } cases[] = {
      {"the stray link itself", ".group_auth-.grelm-entry-AbC123", true},
      {"another start, the same length", "xgroup_auth-.grelm-entry-AbC123", false},
      {"another mark, the same length", ".group_auth-.grelm-entrz-AbC123", false},
      {"the file's own temporary name", ".group_auth.grelm-entry-AbC123", false},
      {"one letter short", ".group_auth-.grelm-entry-AbC12", false},
      {"one letter over", ".group_auth-.grelm-entry-AbC1234", false},
      {"the stray link beside another hard link", ".group_auth-.grelm-entry-AbC123", false,
       "group_auth.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    ASSERT_EQ(link(path.c_str(), (dir / c.name).c_str()), 0);
    if (c.also != nullptr) {
      ASSERT_EQ(link(path.c_str(), (dir / c.also).c_str()), 0);
    }
    CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
    if (c.stray) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("other hard link"), std::string::npos) << run.err;
      EXPECT_EQ(file_bytes(path), "admins:alice\n");
    }
    // A stray link is the edit's own leftover, which it clears; any other
    // hard link keeps the old file.
    EXPECT_EQ(file_bytes(dir / c.name), c.stray ? "<missing>" : "admins:alice\n");
  }
}

TEST(GrelmEntryBackupNames, ANameOneByteShortOfTheLongestGetsItsBackup) {
  for (size_t length : {253u, 254u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    TempDir dir;
    const std::string path = dir / std::string(length, 'g');
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
    EXPECT_EQ(file_bytes(path + "-"), "admins:alice\n");
    EXPECT_EQ(listing(dir.path()), std::string(length, 'g') + " " + std::string(length, 'g') + "-");
  }
  // One byte more, and the backup's name would be too long: the edit is
  // made, and says that it kept none.
  TempDir dir;
  const std::string path = dir / std::string(255, 'g');
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("no backup was kept"), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_EQ(listing(dir.path()), std::string(255, 'g'));
}

}  // namespace
}  // namespace grelm_test
