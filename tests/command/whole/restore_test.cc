// SPDX-License-Identifier: Apache-2.0
// `restore` puts the backup back by the road of every edit, and refuses a
// backup that cannot be trusted as far as the file; `import --from` puts a
// file of this format in place, refusing what the lookup would read
// otherwise; the diff of both shows no kept line as changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

TEST(GrelmEntryRestore, SwapsTheBackupInAndBackOut) {
  TempDir dir;
  const std::string file = dir / "group_auth", backup = file + "-";
  ASSERT_TRUE(put_file(file, "admins:alice\nweb:bob\n"));
  ASSERT_EQ(run_cli({"add", "-f", file, "web", "dave"}).status, 0);
  const std::string before = file_bytes(backup), after = file_bytes(file);
  ASSERT_NE(before, after);

  // A dry run shows who loses what and the diff, and writes nothing.
  CliRun dry = run_cli({"restore", "-f", file, "--dry-run", "--exit-code"});
  EXPECT_EQ(dry.status, 4) << dry.err;
  EXPECT_NE(dry.out.find("dave: - web\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("-web:bob,dave\n+web:bob\n"), std::string::npos) << dry.out;
  EXPECT_EQ(file_bytes(file), after);
  EXPECT_EQ(file_bytes(backup), before);

  // Without a terminal to ask at and without --yes, nothing is written.
  CliRun asked = run_cli({"restore", "-f", file});
  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(file_bytes(file), after);

  CliRun restored = run_cli({"restore", "-f", file, "--yes", "--json"});
  EXPECT_EQ(restored.status, 0) << restored.out;
  EXPECT_NE(restored.out.find(R"("type":"access")"), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find(R"("changed":true)"), std::string::npos) << restored.out;
  EXPECT_EQ(file_bytes(file), before);
  EXPECT_EQ(file_bytes(backup), after);

  EXPECT_EQ(run_cli({"restore", "-f", file, "--yes"}).status, 0);
  EXPECT_EQ(file_bytes(file), after);
  EXPECT_EQ(file_bytes(backup), before);

  // A backup that holds what the file holds is nothing to change.
  ASSERT_TRUE(put_file(backup, after));
  CliRun same = run_cli({"restore", "-f", file, "--yes"});
  EXPECT_EQ(same.status, 0);
  EXPECT_NE(same.out.find("nothing to change"), std::string::npos) << same.out;
}

TEST(GrelmEntryRestore, RefusesABackupThatCannotBeTrustedAsFarAsTheFile) {
  struct Case {
    const char* what;
    const char* make_backup;  // a shell command in the directory; $F is the file
    const char* code;
  } cases[] = {
      {"no backup", "true", "no-backup"},
      {"a symbolic link", "ln -s /etc/passwd \"$F-\"", "unsafe-backup"},
      {"a directory", "mkdir \"$F-\"", "unsafe-backup"},
      {"a named pipe", "mkfifo \"$F-\"", "unsafe-backup"},
      {"a wider mode", "echo 'admins:mallory' > \"$F-\" && chmod 0666 \"$F-\"", "unsafe-backup"},
      {"another owner", "echo 'admins:mallory' > \"$F-\" && chown nobody \"$F-\"",
       "unsafe-backup"},
      {"an ACL that the file lacks",
       "echo 'admins:mallory' > \"$F-\" && setfacl -m u:nobody:r \"$F-\"", "unsafe-backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir / "group_auth";
    ASSERT_TRUE(put_file(file, "admins:alice\n"));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (!shell("cd " + dir.path() + " && F=" + file + " && " + c.make_backup)) {
      // chown and setfacl need root and a file system with ACLs.
      continue;
    }
    CliRun run = run_cli({"restore", "-f", file, "--yes", "--json"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("\"code\":\""s + c.code + "\""), std::string::npos) << run.out;
    EXPECT_EQ(file_bytes(file), "admins:alice\n");
  }
}

TEST(GrelmEntryImportFrom, PutsAFileOfThisFormatInPlaceOrRefusesIt) {
  struct Case {
    const char* what;
    std::string source;
    bool written;
    const char* said;  // on standard error
  } cases[] = {
      {"a rendered template", "admins:alice,bob\nweb:carol\n", true, ""},
      {"lines that check warns of, kept as they stand", "admins: alice\n", true,
       "warning: member \" alice\" starts with a blank"},
      {"a NUL byte", "admins:alice\nweb:bob\0\n"s, false, ":2: refused"},
      {"a user on five lines", "a:u\nb:u\nc:u\nd:u\ne:u\n", false, "is on 5 lines"},
      {"an empty rendering", "", false, "lists no group with a member"},
      {"lines with no member", "admins:\n# a comment\n", false, "lists no group with a member"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempFile source(c.source);
    const std::string file = dir / "group_auth";
    ASSERT_TRUE(put_file(file, "admins:alice\n"));
    CliRun run = run_cli({"import", "-f", file, "--yes", "--from", source.path()});
    EXPECT_EQ(run.status, c.written ? 0 : 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(file), c.written ? c.source : "admins:alice\n");
    EXPECT_EQ(file_bytes(file + "-"), c.written ? "admins:alice\n" : "<missing>");
  }
  TempDir dir;
  CliRun missing = run_cli({"import", "-f", dir / "group_auth", "--yes", "--from", dir / "none"});
  EXPECT_EQ(missing.status, 2);
  CliRun both = run_cli({"import", "-f", dir / "group_auth", "--from", "a", "--from-htgroup", "b"});
  EXPECT_EQ(both.status, 2);
}

TEST(GrelmEntryImportFrom, ShowsOnlyTheLinesThatChange) {
  // A group moved from the end to the start: the lines between are kept.
  TempDir dir;
  const std::string file = dir / "group_auth";
  ASSERT_TRUE(put_file(file, "a:u1\nb:u2\nc:u3\nd:u4\ne:u5\nf:u6\n"));
  TempFile own("f:u6\na:u1\nb:u2\nc:u3\nd:u4\ne:u5\n");
  CliRun run = run_cli({"import", "-f", file, "--dry-run", "--from", own.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, with_path("--- %\n+++ %\n@@ -1,6 +1,6 @@\n+f:u6\n a:u1\n b:u2\n c:u3\n"
                               " d:u4\n e:u5\n-f:u6\n",
                               file, '%'));
  TempFile htgroup("f: u6\na: u1\nb: u2\nc: u3\nd: u4\ne: u5\n");
  CliRun converted = run_cli({"import", "-f", file, "--dry-run", "--from-htgroup", htgroup.path()});
  EXPECT_EQ(converted.out, run.out);
}

}  // namespace
}  // namespace grelm_test
