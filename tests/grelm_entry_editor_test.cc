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
#include "grelm_entry_edit_files.h"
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

}  // namespace
}  // namespace grelm_test
