// SPDX-License-Identifier: Apache-2.0
// The previous version kept as PATH-: the very file that an edit replaced,
// renewed by each edit, made before the new file takes the name or not at
// all, and never through what stands at PATH- already.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

// What stands at `path`, without following a link.
std::string what_is_at(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<missing>";
  if (S_ISDIR(st.st_mode)) return "<directory>";
  if (S_ISLNK(st.st_mode)) return "<link>";
  return file_bytes(path);
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each edit keeps the file it replaced, whose bytes, inode, mode and
// extended attributes are the backup's; a second edit renews it.
TEST(GrelmEntryBackup, EachEditKeepsTheFileItReplaced) {
  TempDir dir;
  std::string path = dir / "group_auth", backup = path + "-";
  const std::string first = "admins:alice\nstaff:carol\n";
  ASSERT_TRUE(put_file(path, first));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  bool attributes = setxattr(path.c_str(), "user.grelm", "kept", 4, 0) == 0;
  ino_t first_inode = inode_of(path);

  CliRun added = run_cli({"add", "--file", path, "admins", "bob"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(what_is_at(backup), first);
  EXPECT_EQ(inode_of(backup), first_inode) << "a link to the old file, not a copy";
  struct stat st;
  ASSERT_EQ(stat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 1u);
  if (attributes) {
    char value[8] = {};
    EXPECT_EQ(getxattr(backup.c_str(), "user.grelm", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }

  const std::string second = file_bytes(path);
  ino_t second_inode = inode_of(path);
  CliRun removed = run_cli({"remove", "--file", path, "staff", "carol"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_EQ(what_is_at(backup), second);
  EXPECT_EQ(inode_of(backup), second_inode);
  EXPECT_EQ(listing(dir.path()), "group_auth group_auth-");
}

const char kStrayLink[] = ".group_auth-.grelm-entry-AbC123";

// What a case puts at PATH- before the edit.
enum class AtBackup {
  kNothing,
  kOlderBackup,
  kDirectory,
  kLink,
  kTheFileItself,
  kTheFileUnderTheTemporaryName,  // as an editor killed before the rename leaves it
};

void put_at_backup(AtBackup what, const TempDir& dir) {
  std::string backup = dir / "group_auth-";
  switch (what) {
    case AtBackup::kNothing:
      return;
    case AtBackup::kOlderBackup:
      ASSERT_TRUE(put_file(backup, "older\n"));
      return;
    case AtBackup::kDirectory:
      ASSERT_EQ(mkdir(backup.c_str(), 0755), 0);
      return;
    case AtBackup::kLink:
      ASSERT_TRUE(put_file(dir / "elsewhere", "elsewhere\n"));
      ASSERT_EQ(symlink("elsewhere", backup.c_str()), 0);
      return;
    case AtBackup::kTheFileItself:
      ASSERT_EQ(link((dir / "group_auth").c_str(), backup.c_str()), 0);
      return;
    case AtBackup::kTheFileUnderTheTemporaryName:
      ASSERT_EQ(link((dir / "group_auth").c_str(), (dir / kStrayLink).c_str()), 0);
      return;
  }
}

struct Case {
  const char* what;
  AtBackup before;
  std::vector<std::string> words;  // "--file PATH" goes after the first
  int status;
  std::string err;     // "@" for the path, "%" for its directory; "*" for anything
  std::string after;   // the file's bytes
  std::string backup;  // what_is_at(PATH-)
  std::string left;    // listing of the directory
  bool exists = true;  // the file, before
};

// What stands at PATH- beforehand, and the edits that keep no backup. A
// link there is replaced, not followed; an edit stopped after its backup
// leaves the file with that second name (or, killed between the link and
// its rename, with the temporary one, removed once the file is replaced),
// which is no other hard link to refuse for.
TEST(GrelmEntryBackup, WhatStandsAtTheBackupsName) {
  const std::string old = "admins:alice\n", edited = "admins:alice,bob\n";
  const std::string both = "group_auth group_auth-";
  const std::vector<std::string> add = {"add", "admins", "bob"};
  const Case cases[] = {
      {"an older backup", AtBackup::kOlderBackup, add, 0, "", edited, old, both},
      {"a directory", AtBackup::kDirectory, add, 2,
       "grelm-entry: @: cannot keep the old file as @-: Is a directory\n", old, "<directory>",
       both},
      {"a symbolic link", AtBackup::kLink, add, 0, "", edited, old, "elsewhere " + both},
      {"the file itself, by a hard link", AtBackup::kTheFileItself, add, 0, "", edited, old, both},
      // Removed once the file it names is replaced, and not before: the
      // file's times must stay as read until then.
      {"nothing, but the file under the backup's temporary name",
       AtBackup::kTheFileUnderTheTemporaryName, add, 0,
       "grelm-entry: @: removed %/" + std::string(kStrayLink) +
           ", left by an edit that was stopped before its end\n",
       edited, old, both},
      {"nothing to change", AtBackup::kNothing, {"add", "admins", "alice"}, 0, "", old, "<missing>",
       "group_auth"},
      {"a dry run", AtBackup::kNothing, {"add", "--dry-run", "admins", "bob"}, 0, "", old,
       "<missing>", "group_auth"},
      {"a refusal", AtBackup::kNothing, {"add", "admins", "bad:name"}, 1, "*", old, "<missing>",
       "group_auth"},
      {"no file before", AtBackup::kNothing, {"add", "--create", "admins", "bob"}, 0, "",
       "admins:bob\n", "<missing>", "group_auth", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    if (c.exists) {
      ASSERT_TRUE(put_file(path, old));
    }
    put_at_backup(c.before, dir);
    std::vector<std::string> words = {c.words[0], "--file", path};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err != "*") {
      EXPECT_EQ(run.err, with_path(with_path(c.err, path), dir.path(), '%'));
    }
    EXPECT_EQ(file_bytes(path), c.after);
    EXPECT_EQ(what_is_at(path + "-"), c.backup);
    EXPECT_EQ(listing(dir.path()), c.left);
    if (c.before == AtBackup::kLink) {
      EXPECT_EQ(file_bytes(dir / "elsewhere"), "elsewhere\n");
    }
  }
}

// The backup holds the version before the last edit with the access the
// file had then: after the file is narrowed, check says the backup grants
// more, and the next edit's backup is the file as it is now.
TEST(GrelmEntryBackup, NeverLeftWiderThanTheFile) {
  struct Narrowing {
    const char* what;
    std::string command;  // "%" for the file
    std::string why;
    bool needs_root;
  };
  const Narrowing narrowings[] = {
      {"a chmod", "chmod 600 %", "mode 0640 against the file's 0600", false},
      {"another group", "chgrp 65534 %", "another group, gid 0", true},
      {"an ACL taken off", "", "an ACL that the file lacks", true},
  };
  for (const Narrowing& n : narrowings) {
    SCOPED_TRACE(n.what);
    if (n.needs_root && geteuid() != 0) continue;
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string command = n.command;
    if (command.empty()) {
      // The ACL first, then the edit that keeps it in the backup.
      if (system(("setfacl -m u:daemon:r '" + path + "' 2>/dev/null").c_str()) != 0) continue;
      command = "setfacl -b %";
    }
    ASSERT_EQ(run_cli({"add", "--file", path, "admins", "bob"}).status, 0);
    command.replace(command.find('%'), 1, "'" + path + "'");
    ASSERT_EQ(system(command.c_str()), 0) << command;
    CliRun check = run_cli({"check", "--reader", "root", "--file", path});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, path + ": warning: the backup \"" + path + "-\" grants more than the file "
                             "does (" + n.why + "): it holds the version before the last edit, "
                             "readable as the file was then, until the next edit replaces it\n" +
                             path + ": 1 line, 1 warning, 0 notes\n");
    ASSERT_EQ(run_cli({"add", "--file", path, "admins", "carol"}).status, 0);
    struct stat file, backup;
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    ASSERT_EQ(stat((path + "-").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode, file.st_mode);
    EXPECT_EQ(backup.st_gid, file.st_gid);
    check = run_cli({"check", "--reader", "root", "--file", path});
    EXPECT_EQ(check.status, 0) << check.out;
  }
}

}  // namespace
}  // namespace grelm_test
