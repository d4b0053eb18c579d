// SPDX-License-Identifier: Apache-2.0
// `grelm-entry edit`, in-process, with the editor a shell script that
// stands in for the administrator: one that changes nothing, one that
// edits, one that leaves warnings, one that fails, one that edits the
// group file itself meanwhile, and one that is slow while other editors
// wait for the lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"
#include "text/escape.h"

namespace grelm_test {
namespace {

// The program, for a script: the emulator's words before it, if any.
std::string program() {
  std::string words = std::string(GRELM_ENTRY_EMULATOR) + " " + GRELM_ENTRY_PROGRAM;
  std::replace(words.begin(), words.end(), '|', ' ');
  return words;
}

// $TMPDIR, where the private copies go, and $VISUAL and $EDITOR, set for
// one test and put back after it.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMPDIR", "VISUAL", "EDITOR", "GROUP_FILE"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr, value ? value : ""});
    }
    setenv("TMPDIR", copies_.path().c_str(), 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("GROUP_FILE", file_.c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
  }

  // A script in the test's directory that runs `body` with the copy's
  // path as $1 and the group file's as $GROUP_FILE, set as $EDITOR.
  void editor(const std::string& body) {
    std::string path = dir_ / "editor.sh";
    ASSERT_TRUE(put_file(path, "#!/bin/sh\n" + body + "\n"));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    setenv("EDITOR", path.c_str(), 1);
  }

  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
  TempDir dir_, copies_;
  // A name that the shell would take apart, were the path ever parsed.
  std::string file_ = dir_ / "group $(x) 'auth";
};

TEST_F(EditorTest, NoChange) {
  ASSERT_TRUE(put_file(file_, "admins:alice\n"));
  editor("exit 0");
  CliRun run = run_cli({"edit", "-f", file_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "nothing to change: the edit changed nothing\n");
  EXPECT_EQ(file_bytes(file_), "admins:alice\n");
  EXPECT_EQ(listing(copies_.path()), "");
}

TEST_F(EditorTest, AnEditIsShownAndWritten) {
  ASSERT_TRUE(put_file(file_, "admins:alice,bob\nweb:alice\n"));
  // The copy: the file's own name, in a directory only this user enters.
  editor("stat -c '%a %n' \"$(dirname \"$1\")\" > '" + dir_ / "seen" +
         "'\n"
         "basename \"$1\" >> '" +
         dir_ / "seen" +
         "'\n"
         "printf 'admins:alice,bob\\nweb:carol\\nops:alice\\n' > \"$1\"");
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "alice: + ops, - web\ncarol: + web\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(file_bytes(file_), "admins:alice,bob\nweb:carol\nops:alice\n");
  std::string seen = file_bytes(dir_ / "seen");
  EXPECT_EQ(seen.substr(0, 4), "700 ") << seen;
  EXPECT_NE(seen.find("\ngroup $(x) 'auth\n"), std::string::npos) << seen;
  EXPECT_EQ(listing(copies_.path()), "");
}

TEST_F(EditorTest, VisualComesFirstAndMayHaveArguments) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  editor("printf 'g:a,%s\\n' \"$2\" > \"$1\"");
  setenv("VISUAL", (std::string(getenv("EDITOR")) + " \"$1\" b #").c_str(), 1);
  setenv("EDITOR", "false", 1);
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "b: + g\n");
  EXPECT_EQ(file_bytes(file_), "g:a,b\n");
}

TEST_F(EditorTest, WarningsAreShownBeforeWriting) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  editor("printf 'g:a,\\nh: b\\n' > \"$1\"");
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\" b\": + h\n");
  EXPECT_NE(run.err.find(":1: warning: empty member name at the end"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(":2: warning: member \" b\" starts with a blank"), std::string::npos)
      << run.err;
  EXPECT_EQ(file_bytes(file_), "g:a,\nh: b\n");
}

// Not written, but kept: without --yes and a terminal, and where the group
// file was changed by hand meanwhile.
TEST_F(EditorTest, AnEditNotWrittenIsKept) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  editor("printf 'g:a,b\\n' > \"$1\"");
  CliRun run = run_cli({"edit", "-f", file_});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "b: + g\n");
  EXPECT_NE(run.err.find("--yes writes without asking"), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(file_), "g:a\n");
  std::string kept = copies_ / (listing(copies_.path()) + "/group $(x) 'auth");
  EXPECT_NE(run.err.find("the edit is kept in " + grelm_tool::escaped(kept)), std::string::npos)
      << run.err;
  EXPECT_EQ(file_bytes(kept), "g:a,b\n");
}

TEST_F(EditorTest, AHandEditMeanwhileIsRefused) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  editor("printf 'h:z\\n' >> \"$GROUP_FILE\"\nprintf 'g:a,b\\n' > \"$1\"");
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("changed since it was read"), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(file_), "g:a\nh:z\n");
  std::string kept = copies_ / (listing(copies_.path()) + "/group $(x) 'auth");
  EXPECT_NE(run.err.find("the edit is kept in "), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(kept), "g:a,b\n");
}

TEST_F(EditorTest, AnEditorThatFailsWritesNothing) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  editor("exit 3");
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("exited with status 3; nothing written"), std::string::npos) << run.err;
  EXPECT_EQ(file_bytes(file_), "g:a\n");
  EXPECT_EQ(listing(copies_.path()), "");
}

// The lock is held while the editor runs: an editor that will not wait
// gives up, and one that waits makes its change once the edit is in.
TEST_F(EditorTest, OtherEditorsWaitForTheEdit) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  std::string at = "--file \"$GROUP_FILE\"";
  std::string status = dir_ / "status";
  editor(program() + " add " + at + " --wait 0 g nowait 2>/dev/null; echo $? > '" + status +
         "'\n"
         "(" +
         program() + " add " + at + " --wait 30 g waited >/dev/null; echo $? >> '" + status +
         "') &\n"
         "sleep 0.5\n"
         "printf 'g:a\\nh:edited\\n' > \"$1\"");
  CliRun run = run_cli({"edit", "-f", file_, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (int tries = 0; tries < 300 && file_bytes(status).size() < 4; ++tries) usleep(100000);
  EXPECT_EQ(file_bytes(status), "2\n0\n");
  EXPECT_EQ(file_bytes(file_), "g:a,waited\nh:edited\n");
}

// $TMPDIR is used only where no other user can take or swap what is made
// in it; else the copy goes under /tmp, with a note, and nothing is made
// in $TMPDIR.
TEST_F(EditorTest, ATmpdirThatOthersMayChangeIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "a directory of another owner needs root";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool used;
  };
  const Case cases[] = {
      {"another user's", 65534, 0755, false},
      {"writable by all, not sticky", 0, 0777, false},
      {"writable by its group", 0, 0775, false},
      {"root's, sticky and writable by all", 0, 01777, true},
      {"root's, writable by root alone", 0, 0755, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tmpdir = dir_ / "tmpdir";
    ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
    ASSERT_EQ(chown(tmpdir.c_str(), c.owner, 0), 0);
    ASSERT_EQ(chmod(tmpdir.c_str(), c.mode), 0);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    ASSERT_TRUE(put_file(file_, "g:a\n"));
    std::string seen = dir_ / "seen";
    editor("dirname \"$1\" > '" + seen + "'\nprintf 'g:a,b\\n' > \"$1\"");
    CliRun run = run_cli({"edit", "-f", file_, "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_bytes(file_), "g:a,b\n");
    std::string note = "grelm-entry: $TMPDIR (" + tmpdir +
                       ") is not a directory that only root or this user may change, so the "
                       "copy goes under /tmp\n";
    EXPECT_EQ(run.err, c.used ? "" : note);
    std::string where = c.used ? tmpdir + "/grelm-entry-edit-" : "/tmp/grelm-entry-edit-";
    EXPECT_EQ(file_bytes(seen).substr(0, where.size()), where);
    EXPECT_EQ(listing(tmpdir), "");
    ASSERT_EQ(rmdir(tmpdir.c_str()), 0);
  }
}

// The editor (standing in for another user who could do so) moves the
// private directory away and puts something else at its path: nothing
// read there is written, and nothing of what stands there is removed.
TEST_F(EditorTest, APrivateDirectorySwappedMeanwhileIsNotTrusted) {
  std::string victim = dir_ / "victim";
  const std::string planted = "\"$d/group \\$(x) 'auth\"";
  const std::vector<std::pair<const char*, std::string>> swaps = {
      {"another directory", "mkdir \"$d\"\nprintf 'g:mallory\\n' > " + planted},
      {"a link to another directory",
       "ln -s '" + victim + "' \"$d\"\nprintf 'g:mallory\\n' > \"$1\""},
  };
  for (const auto& [what, swap] : swaps) {
    SCOPED_TRACE(what);
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    ASSERT_TRUE(put_file(victim + "/keep", "kept\n"));
    ASSERT_TRUE(put_file(file_, "g:a\n"));
    std::string seen = dir_ / "seen";
    editor("d=$(dirname \"$1\")\necho \"$d\" > '" + seen + "'\nmv \"$d\" \"$d.moved\"\n" + swap);
    CliRun run = run_cli({"edit", "-f", file_, "--yes"});
    EXPECT_EQ(run.status, 2) << run.err;
    std::string d = file_bytes(seen);
    if (!d.empty()) d.pop_back();
    EXPECT_EQ(run.err, "grelm-entry: " + grelm_tool::escaped(d) +
                           ": the private directory was moved or replaced while the editor ran, "
                           "so its copy is not read; nothing written\n");
    EXPECT_EQ(file_bytes(file_), "g:a\n");
    EXPECT_EQ(file_bytes(victim + "/keep"), "kept\n");
    EXPECT_EQ(file_bytes(d + "/group $(x) 'auth"), "g:mallory\n") << "what stands there stays";
    std::string rm = "rm -rf '" + victim + "' '" + d + "' '" + d + ".moved'";
    ASSERT_EQ(system(rm.c_str()), 0);
  }
}

// A private directory that a killed edit left is removed by the next
// edit, which says so; a kept one, names of other kinds, and an empty one
// (another edit's, made and not yet locked) stay.
TEST_F(EditorTest, PrivateCopiesOfKilledEditsAreRemoved) {
  ASSERT_TRUE(put_file(file_, "g:a\n"));
  for (const char* name : {"grelm-entry-edit-AbC123", "grelm-entry-kept-AbC123",
                           "grelm-entry-edit-toolong1", "grelm-entry-AbC123"}) {
    ASSERT_EQ(mkdir((copies_ / name).c_str(), 0700), 0);
    ASSERT_TRUE(put_file(copies_ / name + "/group_auth", "g:a,b\n"));
  }
  ASSERT_EQ(mkdir((copies_ / "grelm-entry-edit-Emp123").c_str(), 0700), 0);
  editor("exit 0");
  CliRun run = run_cli({"edit", "-f", file_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "grelm-entry: removed " + copies_ / "grelm-entry-edit-AbC123" +
                         ", a private copy left by an edit that was stopped before its end\n");
  EXPECT_EQ(listing(copies_.path()),
            "grelm-entry-AbC123 grelm-entry-edit-Emp123 grelm-entry-edit-toolong1 "
            "grelm-entry-kept-AbC123");
}

}  // namespace
}  // namespace grelm_test
