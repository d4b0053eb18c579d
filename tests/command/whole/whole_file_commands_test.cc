// SPDX-License-Identifier: Apache-2.0
// The commands that write a whole new file (edit, fix, import) on files
// larger than one read, asked at a terminal and answered in each spelling,
// and edit in the environments it meets under sudo and in service
// managers: SIGCHLD ignored, $VISUAL set but empty, $TMPDIR unset. Then
// help given more than one command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"
#include "env_setting.h"

namespace grelm_test {
namespace {

[[noreturn]] void exec_program(const std::vector<std::string>& words) {
  std::vector<std::string> all = program_words(words);
  std::vector<char*> argv;
  for (std::string& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// `count` lines "gN:uN,vN", over 64 KiB for a few thousand.
std::string big_group_file(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    text += "group" + n + ":user" + n + ",other" + n + "\n";
  }
  return text;
}

constexpr int kBigLines = 9000;  // several of the command's reads

TEST(GrelmEntryWholeFiles, FixReadsAndWritesAFileOverOneRead) {
  TempDir dir;
  const std::string big = big_group_file(kBigLines);
  ASSERT_GT(big.size(), 3u * 64 * 1024);
  const std::string path = dir / "group_auth";
  // A repair at each end, so that a file read in part shows.
  ASSERT_TRUE(put_file(path, "first: alice\n" + big + "last:bob ,carol\n"));
  CliRun run = run_cli({"fix", "-f", path, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), "first:alice\n" + big + "last:bob,carol\n");
}

TEST(GrelmEntryWholeFiles, ImportReadsAndReplacesFilesOverOneRead) {
  TempDir dir;
  std::string htgroup, written;
  for (int i = 0; i < kBigLines; ++i) {
    std::string n = std::to_string(i);
    htgroup += "group" + n + ": user" + n + " other" + n + "\n";
    written += "group" + n + ":user" + n + ",other" + n + "\n";
  }
  ASSERT_GT(htgroup.size(), 3u * 64 * 1024);
  const std::string source = dir / "htgroup", path = dir / "group_auth";
  ASSERT_TRUE(put_file(source, htgroup + "tail: zed\n"));
  ASSERT_TRUE(put_file(path, big_group_file(kBigLines) + "old:mallory\n"));
  CliRun run = run_cli({"import", "-f", path, "--yes", "--from-htgroup", source});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), written + "tail:zed\n");
  EXPECT_EQ(run.out, "mallory: - old\nzed: + tail\n");
}

TEST(GrelmEntryWholeFiles, EditHandsTheEditorTheWholeFileOverOneRead) {
  TempDir dir;
  const std::string big = big_group_file(kBigLines);
  const std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, big));
  // The copy must be the file byte for byte before the editor appends.
  EnvSetting editor("EDITOR", editor_script(dir, "cmp -s \"$1\" '" + path +
                                                     "' || exit 7\nprintf 'ops:carol\\n' >> \"$1\"")
                                  .c_str());
  EnvSetting visual("VISUAL", nullptr);
  CliRun run = run_cli({"edit", "-f", path, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "carol: + ops\n");
  EXPECT_EQ(file_bytes(path), big + "ops:carol\n");
}

// The question, answered at a terminal: the program's status and what it
// wrote there.
struct Asked {
  int status = -1;
  std::string screen;
};

// With `error_file`, standard error goes there and not to the terminal.
Asked ask_at_terminal(const std::vector<std::string>& words, const std::string& answer,
                      const std::string* error_file = nullptr) {
  Asked asked;
  int master = -1;
  fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return asked;
  if (pid == 0) {
    if (error_file != nullptr) {
      int fd = open(error_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
    }
    exec_program(words);
  }
  bool answered = false;
  for (;;) {
    struct pollfd fd = {master, POLLIN, 0};
    // Bounded only against a program that never asks or never ends.
    if (poll(&fd, 1, 60000) <= 0) break;
    char chunk[4096];
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program has closed the terminal
    asked.screen.append(chunk, static_cast<size_t>(n));
    if (!answered && asked.screen.find("[y/N] ") != std::string::npos) {
      std::string line = answer + "\n";
      if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      answered = true;
    }
  }
  close(master);
  asked.status = wait_for(pid);
  return asked;
}

TEST(GrelmEntryWholeFiles, EveryYesAtTheQuestionWritesAndNothingElseDoes) {
  struct Answer {
    const char* typed;
    bool writes;
  } answers[] = {
      {"y", true},   {"Y", true},    {"yes", true},  {"Yes", true},
      {"YES", true}, {"", false},    {"n", false},   {"N", false},
      {"no", false}, {"yES", false}, {"ye", false},  {"yess", false},
      {" y", false}, {"y ", false},  {"oui", false}, {"yes, yes, yes, yes", false},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(std::string("typed \"") + a.typed + "\"");
    TempDir dir;
    const std::string path = dir / "group_auth";
    const std::string old = "admins: alice\n";
    ASSERT_TRUE(put_file(path, old));
    Asked asked = ask_at_terminal({"fix", "-f", path}, a.typed);
    EXPECT_NE(asked.screen.find("? [y/N] "), std::string::npos) << asked.screen;
    EXPECT_EQ(file_bytes(path), a.writes ? "admins:alice\n" : old) << asked.screen;
    ASSERT_TRUE(WIFEXITED(asked.status)) << asked.screen;
    if (a.writes) {
      EXPECT_EQ(WEXITSTATUS(asked.status), 0) << asked.screen;
    } else {
      EXPECT_NE(WEXITSTATUS(asked.status), 0) << asked.screen;
    }
  }
}

// The screen without the progress notes: each is drawn from a carriage
// return to an erase to the line's end, and erased so.
std::string without_notes(const std::string& screen) {
  std::string out;
  for (size_t pos = 0; pos < screen.size();) {
    size_t end = screen[pos] == '\r' ? screen.find("\033[K", pos) : std::string::npos;
    if (end != std::string::npos && screen.find('\n', pos) > end) {
      pos = end + 3;
    } else {
      out += screen[pos++];
    }
  }
  return out;
}

// Work that runs past the note's time (made none here, for the test) shows
// a note at a terminal, which it takes off before anything else is
// printed, so that the screen is otherwise what it would be; standard
// error elsewhere gets no note, though standard output is a terminal.
TEST(GrelmEntryWholeFiles, AProgressNoteOnlyAtATerminal) {
  struct Row {
    std::vector<std::string> words;  // PATH and SOURCE for the paths
    std::string note;                // one of the notes, "PATH" for the path
  };
  const Row rows[] = {
      {{"fix", "-f", "PATH", "--yes"}, "PATH: checking the new file..."},
      {{"fix", "-f", "PATH", "--dry-run"}, "PATH: repairing the lines..."},
      {{"import", "-f", "PATH", "--yes", "--from-htgroup", "SOURCE"}, "SOURCE: converting..."},
      {{"edit", "-f", "PATH", "--yes"}, "PATH: reading the edited copy..."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.words[0] + " " + r.words[3]);
    TempDir dir;
    const std::string path = dir / "group_auth", source = dir / "htgroup";
    EnvSetting editor("EDITOR", editor_script(dir, "printf 'ops:carol\\n' >> \"$1\"").c_str());
    EnvSetting visual("VISUAL", nullptr);
    // edit's copy beside the test's files, where no other test's edit
    // sweeps for the copies that a stopped edit left.
    EnvSetting tmpdir("TMPDIR", dir.path().c_str());
    auto named = [&](const std::string& w) {
      if (w.rfind("PATH", 0) == 0) return path + w.substr(4);
      if (w.rfind("SOURCE", 0) == 0) return source + w.substr(6);
      return w;
    };
    std::vector<std::string> words;
    for (const std::string& w : r.words) words.push_back(named(w));
    const std::string note = named(r.note);
    auto run = [&](const char* after_ms, const std::string* error_file) {
      EXPECT_TRUE(put_file(path, big_group_file(kBigLines) + "admins: alice\n"));
      EXPECT_TRUE(put_file(source, "admins: alice bob\n"));
      EnvSetting knob("GRELM_ENTRY_PROGRESS_AFTER_MS", after_ms);
      Asked asked = ask_at_terminal(words, "", error_file);
      EXPECT_TRUE(WIFEXITED(asked.status) && WEXITSTATUS(asked.status) == 0) << asked.screen;
      return asked.screen;
    };
    std::string shown = run("0", nullptr);
    EXPECT_NE(shown.find("\rgrelm-entry: " + note), std::string::npos) << shown;
    // What comes last before the first line of output is an erase.
    size_t first_line = shown.find('\n');
    EXPECT_EQ(shown.rfind("\r\033[K", first_line) + 1, shown.rfind("\033[K", first_line)) << shown;
    // The same run with a second to go shows no note on so small a file,
    // unless the machine is slow: either way, the rest is the same.
    EXPECT_EQ(without_notes(shown), without_notes(run(nullptr, nullptr)));
    const std::string error_file = dir / "stderr";
    std::string elsewhere = run("0", &error_file);
    EXPECT_EQ(elsewhere.find('\033'), std::string::npos) << elsewhere;
    EXPECT_EQ(file_bytes(error_file).find_first_of("\r\033"), std::string::npos)
        << file_bytes(error_file);
  }
  // Nor with --json, whose standard error holds only a question or a
  // usage.
  {
    TempDir dir;
    const std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins: alice\n"));
    EnvSetting knob("GRELM_ENTRY_PROGRESS_AFTER_MS", "0");
    Asked json = ask_at_terminal({"fix", "-f", path, "--yes", "--json"}, "");
    EXPECT_EQ(json.screen.find('\033'), std::string::npos) << json.screen;
    EXPECT_NE(json.screen.find("\"type\":\"summary\""), std::string::npos) << json.screen;
  }
  // Nor in a run whose standard error is not a terminal's.
  TempDir dir;
  const std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins: alice\n"));
  EnvSetting knob("GRELM_ENTRY_PROGRESS_AFTER_MS", "0");
  CliRun in_process = run_cli({"fix", "-f", path, "--yes"});
  EXPECT_EQ(in_process.status, 0) << in_process.err;
  EXPECT_EQ(in_process.err, "");
}

// The repairs that would put a user on more lines than the lookup takes
// are not made; up to that many are.
TEST(GrelmEntryWholeFiles, FixRepairsUpToTheLinesAUserMayBeOn) {
  for (int lines : {3, 4, 5}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    TempDir dir;
    std::string old, fixed;
    for (int i = 0; i < lines; ++i) {
      old += "g" + std::to_string(i) + ": alice\n";
      fixed += "g" + std::to_string(i) + ":alice\n";
    }
    const std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, old));
    CliRun run = run_cli({"fix", "-f", path, "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_bytes(path), lines <= 4 ? fixed : old) << run.err;
  }
}

// fix --dry-run's diff, applied by patch, gives the file that fix writes:
// lines kept, dropped, changed and left as they are, at the file's start,
// middle and end.
TEST(GrelmEntryWholeFiles, FixDryRunsDiffIsTheRepair) {
  if (system("patch --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no patch here";
  const std::string five = "g1: u\ng2: u\ng3: u\ng4: u\ng5: u\n";
  const std::string cases[] = {
      "admins: bob\nnocolon\nweb:alice\n:x\nops:a, b\n",
      "nocolon\nalso none\nweb:alice\n",
      "web:alice\nops:a,,b\nlast without a colon\n",
      "a:1\nb:2\nc: 3\nd:4\ne:5\nf:6\ng:7\nh:8\n",
      "web:alice\r\nops:bob\r\n",
      five,
      five + "kept:x\nx: y\n",
  };
  for (const std::string& old : cases) {
    SCOPED_TRACE(old);
    TempDir dir;
    const std::string fixed = dir / "group_auth", patched = dir / "patched";
    ASSERT_TRUE(put_file(fixed, old));
    ASSERT_TRUE(put_file(patched, old));
    CliRun dry = run_cli({"fix", "-f", fixed, "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    CliRun run = run_cli({"fix", "-f", fixed, "--yes"});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t diff = dry.out.find("--- ");
    if (diff == std::string::npos) {
      EXPECT_EQ(file_bytes(fixed), old) << dry.out;
      continue;
    }
    ASSERT_TRUE(put_file(dir / "diff", dry.out.substr(diff)));
    ASSERT_EQ(system(("patch -s '" + patched + "' < '" + (dir / "diff") + "'").c_str()), 0)
        << dry.out;
    EXPECT_EQ(file_bytes(patched), file_bytes(fixed)) << dry.out;
    EXPECT_NE(file_bytes(fixed), old);
  }
}

// What edit did, run as a program with SIGCHLD ignored, as a parent that
// ignores it leaves it to its children.
int edit_with_sigchld_ignored(const std::string& path) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGCHLD, SIG_IGN);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    exec_program({"edit", "-f", path, "--yes"});
  }
  return wait_for(pid);
}

TEST(GrelmEntryWholeFiles, EditWaitsForItsEditorWithSigchldIgnored) {
  TempDir dir;
  const std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  // The editor itself waits for a child of its own, as editors do for a
  // filter or a spell checker.
  EnvSetting editor("EDITOR", editor_script(dir,
                                            "sh -c 'exit 3'; [ $? = 3 ] || exit 9\n"
                                            "printf 'admins:alice,bob\\n' > \"$1\"")
                                  .c_str());
  EnvSetting visual("VISUAL", nullptr);
  int status = edit_with_sigchld_ignored(path);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
}

TEST(GrelmEntryWholeFiles, EditTakesEditorWhereVisualIsEmpty) {
  TempDir dir;
  const std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  EnvSetting visual("VISUAL", "");
  EnvSetting editor("EDITOR", editor_script(dir, "printf 'admins:alice,bob\\n' > \"$1\"").c_str());
  CliRun run = run_cli({"edit", "-f", path, "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  // As a program, whose environment's strings lie end to end: the empty
  // value's NUL is followed by the next variable.
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  std::string editor_variable = std::string("EDITOR=") + getenv("EDITOR");
  std::string path_variable =
      std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<std::string> all = program_words({"edit", "-f", path, "--yes"});
    std::vector<char*> argv;
    for (std::string& w : all) argv.push_back(w.data());
    argv.push_back(nullptr);
    char visual_variable[] = "VISUAL=";
    char* env[] = {visual_variable, editor_variable.data(), path_variable.data(), nullptr};
    execvpe(argv[0], argv.data(), env);
    _exit(127);
  }
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
}

// Where the private copy goes: under $TMPDIR when it is an absolute path,
// else under /tmp.
TEST(GrelmEntryWholeFiles, EditsCopyGoesUnderTmpdirOrTmp) {
  TempDir dir, copies;
  struct Case {
    const char* what;
    std::optional<std::string> tmpdir;  // nullopt: unset
    std::string under;
  } cases[] = {
      {"unset, as sudo leaves it", std::nullopt, "/tmp"},
      {"empty", std::string(""), "/tmp"},
      {"relative", std::string("copies"), "/tmp"},
      {"absolute", copies.path(), copies.path()},
      {"absolute, with slashes after", copies.path() + "//", copies.path()},
  };
  const std::string path = dir / "group_auth", seen = dir / "seen";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    EnvSetting tmpdir("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
    EnvSetting visual("VISUAL", nullptr);
    EnvSetting editor("EDITOR", editor_script(dir, "dirname \"$(dirname \"$1\")\" > '" + seen +
                                                       "'\nprintf 'admins:bob\\n' > \"$1\"")
                                    .c_str());
    CliRun run = run_cli({"edit", "-f", path, "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_bytes(seen), c.under + "\n");
    EXPECT_EQ(file_bytes(path), "admins:bob\n");
  }
  EXPECT_EQ(listing(copies.path()), "");
}

TEST(GrelmEntryWholeFiles, HelpTakesOneCommand) {
  CliRun both = run_cli({"help", "add", "remove"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
  EXPECT_NE(both.err.find("help takes at most one COMMAND"), std::string::npos) << both.err;
  CliRun one = run_cli({"help", "add"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("Usage: grelm-entry add "), std::string::npos) << one.out;
}

}  // namespace
}  // namespace grelm_test
