// SPDX-License-Identifier: Apache-2.0
// What configuration management and scripts rely on from the editing
// commands: set's order, a new file's access, check as a validator, the
// audit note, and the one-line answers to a mistyped command line.
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

struct SetOrderCase {
  std::string before;
  std::vector<std::string> users;
  std::string after;
  std::string out;  // "%" for the path
};

// The members kept stay where they stand, removed ones drop out in place,
// new ones follow in the order given.
const SetOrderCase kSetOrderCases[] = {
    {"g:a,b\n", {"b", "a"}, "g:a,b\n", "nothing to change: \"g\" is set to \"a,b\" already\n"},
    {"h:x\ng:c,a,b\n", {"a", "b", "c"}, "h:x\ng:c,a,b\n",
     "nothing to change: \"g\" is set to \"c,a,b\" already\n"},
    {"g:a,b,c\n", {"d", "c", "a"}, "g:a,c,d\n",
     "%:1: set \"g\" to \"a,c,d\": added \"d\"; removed \"b\"\n"},
    {"g:b,a\nh:x\ng:c\n", {"c", "e", "a", "b"}, "g:b,a,c,e\nh:x\n",
     "%:1: set \"g\" to \"b,a,c,e\": added \"e\"\n"
     "%:3: removed line \"g:c\" (\"g\" is set on line 1)\n"},
};

TEST(SetOrder, KeepsTheOrderOfTheMembersItKeeps) {
  for (const SetOrderCase& c : kSetOrderCases) {
    TempFile file(c.before);
    std::vector<std::string> words = {"set", "-f", file.path(), "g"};
    words.insert(words.end(), c.users.begin(), c.users.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 0) << c.before << run.err;
    EXPECT_EQ(file_bytes(file.path()), c.after) << c.before;
    EXPECT_EQ(run.out, with_path(c.out, file.path(), '%')) << c.before;
  }
}

struct NewFileCase {
  std::vector<std::string> options;
  mode_t mode;
  uid_t owner;  // -1: the user who runs the tests
  gid_t group;  // -1: the directory's group (the creator's, in /tmp)
};

TEST(NewFile, IsBornWithTheModeOwnerAndGroupGiven) {
  const NewFileCase cases[] = {
      {{}, 0644, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
      {{"--mode", "0640"}, 0640, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
      {{"--mode=440", "--owner", "nobody", "--group", "daemon"}, 0440, 65534, 1},
      {{"--owner=4242", "--group=4343", "--mode", "0604"}, 0604, 4242, 4343},
  };
  for (const NewFileCase& c : cases) {
    bool chown = c.owner != static_cast<uid_t>(-1) || c.group != static_cast<gid_t>(-1);
    if (chown && geteuid() != 0) continue;  // only root gives a file away
    TempDir dir;
    std::string path = dir / "group_auth";
    for (const char* command : {"add", "set"}) {
      unlink(path.c_str());
      std::vector<std::string> words = {command, "--create", "-f", path};
      words.insert(words.end(), c.options.begin(), c.options.end());
      words.insert(words.end(), {"admins", "alice"});
      CliRun run = run_cli(words);
      ASSERT_EQ(run.status, 0) << command << " " << c.options.size() << run.err;
      EXPECT_EQ(file_bytes(path), "admins:alice\n");
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode) << command;
      EXPECT_EQ(st.st_uid, c.owner == static_cast<uid_t>(-1) ? geteuid() : c.owner) << command;
      if (c.group != static_cast<gid_t>(-1)) {
        EXPECT_EQ(st.st_gid, c.group) << command;
      }
    }
  }
}

// They are for the file that --create makes: one that exists keeps its own.
TEST(NewFile, AnExistingFileKeepsItsOwnAccess) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  CliRun run = run_cli({"add", "--create", "--mode", "0644", "-f", path, "admins", "bob"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(NewFile, RefusesWhatItCannotGiveOrShouldNot) {
  struct Refusal {
    std::vector<std::string> options;
    std::string message;
  };
  const Refusal refusals[] = {
      {{"--create", "--mode", "4640"},
       "--mode \"4640\" is refused: no set-user-ID, set-group-ID or sticky bit"},
      {{"--create", "--mode", "1644"},
       "--mode \"1644\" is refused: no set-user-ID, set-group-ID or sticky bit"},
      {{"--create", "--mode", "0666"},
       "--mode \"0666\" is refused: a group file that everyone may write"},
      {{"--create", "--mode", "0o640"}, "--mode needs an octal mode such as 0640, not \"0o640\""},
      {{"--create", "--mode", "0680"}, "--mode needs an octal mode such as 0640, not \"0680\""},
      {{"--create", "--mode", "17777"}, "--mode needs an octal mode such as 0640, not \"17777\""},
      {{"--create", "--mode", ""}, "--mode needs an octal mode such as 0640, not \"\""},
      {{"--create", "--owner", "no-such-user-here"},
       "--owner: no user \"no-such-user-here\" on this system"},
      {{"--create", "--group", "no-such-group-here"},
       "--group: no group \"no-such-group-here\" on this system"},
      {{"--mode", "0640"}, "--mode, --owner and --group are for the file that --create makes"},
  };
  for (const Refusal& r : refusals) {
    TempDir dir;
    std::string path = dir / "group_auth";
    std::vector<std::string> words = {"add", "-f", path};
    words.insert(words.end(), r.options.begin(), r.options.end());
    words.insert(words.end(), {"admins", "alice"});
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 2) << r.message;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "grelm-entry: " + r.message);
    EXPECT_EQ(listing(dir.path()), "") << r.message;
  }
  CliRun misplaced = run_cli({"remove", "--mode", "0640", "-f", "/nonexistent", "g", "u"});
  EXPECT_EQ(misplaced.status, 2);
  EXPECT_EQ(misplaced.err.substr(0, misplaced.err.find('\n')),
            "grelm-entry: --mode is for add and set");
}

// Every mode that the new file has, from its creation to its rename, as
// the program's own system calls give it, grants nothing that the mode
// asked for does not; before it has its owner, it grants the owner alone.
TEST(NewFile, IsNeverWiderThanAskedForAMoment) {
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "strace would trace the emulator";
  if (!shell("strace -V")) GTEST_SKIP() << "no strace here";
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file away";
  for (const char* mode : {"0640", "0400", "0755"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::string path = dir / "group_auth";
    std::string command =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o /dev/stdout "
        "-e trace=openat,fchmod,fchown,fchmodat,fchownat,chmod,chown " +
        std::string(GRELM_ENTRY_PROGRAM) + " add --create --mode " + mode +
        " --owner nobody --group daemon --file '" + path + "' admins bob 2>/dev/null";
    int status = -1;
    std::string trace = shell_output(command, &status);
    ASSERT_EQ(status, 0) << trace;
    const mode_t asked = static_cast<mode_t>(std::stoul(mode, nullptr, 8));
    std::istringstream lines(trace);
    std::string line, fd;
    bool owned = false;
    std::vector<std::string> steps;
    // strace's lines: "openat(3, \".group_auth.grelm-entry-XXXXXX\", O_RDWR|O_CREAT|..., 0600) = 4",
    // "fchmod(4, 0640) = 0", "fchown(4, 65534, 1) = 0".
    auto argument = [](const std::string& text, size_t from) {
      size_t end = text.find_first_of(",)", from);
      return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    while (std::getline(lines, line)) {
      bool calls_on_fd = !fd.empty() && line.find("(" + fd + ", ") != std::string::npos;
      if (line.starts_with("openat(") && line.find("grelm-entry-") != std::string::npos &&
          line.find("O_CREAT") != std::string::npos) {
        size_t close = line.rfind(") = ");
        ASSERT_NE(close, std::string::npos) << line;
        EXPECT_EQ(line.substr(line.rfind(", ", close) + 2, close - line.rfind(", ", close) - 2),
                  "0600")
            << line;
        fd = line.substr(close + 4);
        steps.push_back("create");
      } else if (calls_on_fd && line.starts_with("fchmod(")) {
        std::string given_text = argument(line, line.find(", ") + 2);
        mode_t given = static_cast<mode_t>(std::stoul(given_text, nullptr, 8));
        EXPECT_EQ(given & ~asked, 0u) << line;
        if (!owned) {
          EXPECT_EQ(given & 077, 0u) << line;
        }
        steps.push_back("mode");
      } else if (calls_on_fd && line.starts_with("fchown(")) {
        owned = true;
        steps.push_back("owner");
      } else if (!fd.empty() && (line.starts_with("chmod(") || line.starts_with("chown(") ||
                                 line.starts_with("fchmodat(") || line.starts_with("fchownat("))) {
        ADD_FAILURE() << "the new file's access changed by another road: " << line;
      }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "mode", "owner", "mode"}));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, asked);
  }
}

// A mistyped command or option: one line with the closest names and where
// to look, nothing on standard output, exit status 2.
TEST(Mistyped, IsOneLineWithTheClosestNames) {
  struct Row {
    std::vector<std::string> words;
    std::string err;
  };
  const Row rows[] = {
      {{"ad", "admins", "alice"},
       "unknown command \"ad\"; did you mean \"add\"? (grelm-entry help lists the commands)"},
      {{"lsit"},
       "unknown command \"lsit\"; did you mean \"list\"? (grelm-entry help lists the commands)"},
      {{"xyzzy"}, "unknown command \"xyzzy\" (grelm-entry help lists the commands)"},
      {{"bogus", "--dry-run"}, "unknown command \"bogus\" (grelm-entry help lists the commands)"},
      {{"help", "memebrs"},
       "unknown command \"memebrs\"; did you mean \"members\"? (grelm-entry help lists the "
       "commands)"},
      {{"add", "--dryrun", "admins", "alice"},
       "unknown option --dryrun; did you mean --dry-run? (grelm-entry help add lists its options)"},
      {{"--dry-rn", "add", "admins", "alice"},
       "unknown option --dry-rn; did you mean --dry-run? (grelm-entry help add lists its options)"},
      {{"check", "--reder=www-data"},
       "unknown option --reder; did you mean --reader? (grelm-entry help check lists its options)"},
      {{"remove", "--al", "alice"},
       "unknown option --al; did you mean --all? (grelm-entry help remove lists its options)"},
      {{"add", "-nq", "admins", "alice"},
       "unknown option -q (grelm-entry help add lists its options)"},
      // The value of an option is no option, whatever it looks like.
      {{"add", "--file", "--x", "--bad", "admins", "alice"},
       "unknown option --bad (grelm-entry help add lists its options)"},
      {{"--nonsense"}, "unknown option --nonsense (grelm-entry help lists the options)"},
  };
  for (const Row& r : rows) {
    CliRun run = run_cli(r.words);
    EXPECT_EQ(run.status, 2) << r.err;
    EXPECT_EQ(run.err, "grelm-entry: " + r.err + "\n");
    EXPECT_EQ(run.out, "");
  }
}

// remove --all takes users: a group's name that no line lists as a member
// is taken for the slip it is, and nothing is written.
TEST(RemoveAll, RefusesAGroupsNameThatNoLineLists) {
  struct Row {
    std::string before;
    std::vector<std::string> users;
    int status;
    std::string after;
    std::string err;  // "%" for the path
  };
  const std::string file = "admins:alice,bob\nstaff:bob\n";
  const Row rows[] = {
      {file, {"admins", "bob"}, 1, file,
       "grelm-entry: %: refused: \"admins\" is a group's name, and no line lists it as a "
       "member: remove --all takes users; did you mean grelm-entry remove admins bob?\n"},
      {file, {"admins"}, 1, file,
       "grelm-entry: %: refused: \"admins\" is a group's name, and no line lists it as a "
       "member: remove --all takes users\n"},
      // A name that is a group's and a member's is a user too.
      {"admins:alice\nops:admins,bob\n", {"admins"}, 0, "admins:alice\nops:bob\n", ""},
      {file, {"carol"}, 0, file, ""},
  };
  for (const Row& r : rows) {
    for (bool dry_run : {false, true}) {
      TempFile f(r.before);
      std::vector<std::string> words = {"remove", "--all", "-f", f.path()};
      if (dry_run) words.push_back("--dry-run");
      words.insert(words.end(), r.users.begin(), r.users.end());
      CliRun run = run_cli(words);
      EXPECT_EQ(run.status, r.status) << r.before << run.err;
      EXPECT_EQ(file_bytes(f.path()), dry_run ? r.before : r.after) << r.before;
      EXPECT_EQ(run.err, with_path(r.err, f.path(), '%')) << r.before;
    }
  }
}

// A command line for the shell, each word quoted.
std::string shell_words(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : program_words(words)) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += (line.empty() ? "" : " ") + quoted + "'";
  }
  return line;
}

// check as a validator of a copy in a directory that the web server's
// user cannot enter, as Ansible's validate: runs it.
TEST(CheckAsValidator, TheExitStatusAloneTellsCleanFromFindings) {
  struct Row {
    std::string contents;
    std::vector<std::string> options;
    int status;
    std::string out;  // how its first line starts, "%" for the path; "" for no output
    std::string err;  // its first line
  };
  const bool www_data = getpwnam("www-data") != nullptr;
  const Row rows[] = {
      {"admins:alice\n", {"--content-only"}, 0, "%: 1 line, 0 warnings, 0 notes", ""},
      {"admins:alice\r\n", {"--content-only"}, 1, "%:1: warning: the line ends in a carriage return", ""},
      {"admins:alice\n", {"--content-only", "--json"}, 0,
       "{\"type\":\"summary\",\"file\":\"%\",\"lines\":1,\"warnings\":0,\"notes\":0}", ""},
      {"admins:alice\n", {"--content-only", "--reader", "www-data"}, 2, "",
       "grelm-entry: --reader has nothing to check with --content-only"},
      {"admins:alice\n", {"--reader", "no-such-user-here"}, 2, "",
       "grelm-entry: --reader: no user \"no-such-user-here\" on this system; it names the web "
       "server's user"},
  };
  for (const Row& r : rows) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    std::string path = dir / "group_auth.tmp";
    ASSERT_TRUE(put_file(path, r.contents));
    std::vector<std::string> words = {"check", "--file", path};
    words.insert(words.end(), r.options.begin(), r.options.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, r.status) << r.contents << run.out << run.err;
    std::string first = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(first.substr(0, with_path(r.out, path, '%').size()), with_path(r.out, path, '%'))
        << r.contents;
    if (r.out.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), r.err) << r.contents;
  }
  if (www_data) {
    // Without --content-only the same copy is judged where it stands.
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    std::string path = dir / "group_auth.tmp";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    CliRun run = run_cli({"check", "--file", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("user \"www-data\" cannot enter " + dir.path()), std::string::npos)
        << run.out;
    // A finding about the file as a whole has no line.
    CliRun json = run_cli({"check", "--json", "--file", path});
    EXPECT_EQ(json.out.substr(0, json.out.find('\n')),
              "{\"type\":\"finding\",\"file\":\"" + path +
                  "\",\"level\":\"warning\",\"text\":\"user \\\"www-data\\\" "
              "cannot enter " + dir.path() + " (owner " + getpwuid(geteuid())->pw_name +
              ", group " + getgrgid(getegid())->gr_name + ", mode 0700)\"}");
  }
}

TEST(CheckAsValidator, ReadsStandardInputForFileDash) {
  struct Row {
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string out;
  };
  const Row rows[] = {
      {"admins:alice\nstaff:bob\n", {}, 0, "-: 2 lines, 0 warnings, 0 notes\n"},
      {"#admins:alice\n", {}, 1,
       "-:1: warning: a \"#\" line is not a comment here: it is read as group \"#admins\", "
       "listing \"alice\"\n-: 1 line, 1 warning, 0 notes\n"},
      {"", {"--json"}, 0,
       "{\"type\":\"summary\",\"file\":\"-\",\"lines\":0,\"warnings\":0,\"notes\":0}\n"},
      {"admins:alice\n", {"--reader", "www-data"}, 2, ""},
  };
  for (const Row& r : rows) {
    TempDir dir;
    std::string input = dir / "input";
    ASSERT_TRUE(put_file(input, r.input));
    std::vector<std::string> words = {"check", "--file", "-"};
    words.insert(words.end(), r.options.begin(), r.options.end());
    int status = -1;
    // Through a pipe, which the file's readers could not take by path.
    std::string out = shell_output("cat '" + input + "' | " + shell_words(words) + " 2>/dev/null",
                                   &status);
    EXPECT_EQ(status, r.status) << r.input;
    EXPECT_EQ(out, r.out) << r.input;
  }
}

// Read together through a pipe, as 2>&1 does, each hint stands after the
// answer it belongs to, though standard output is buffered there.
TEST(OutputOrder, StandardOutputGoesOutBeforeStandardError) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\nstaff: alice\n"));
  std::string both =
      shell_output(shell_words({"groups", "--file", path, "alice", "bob"}) + " 2>&1 | cat");
  EXPECT_EQ(both, "alice: admins\n" + path +
                      ":2: note: member \" alice\" is not \"alice\": it starts with a blank, "
                      "which is part of the name\nbob: (none): not listed\n");
}

// `edit` at a terminal, each question answered by the next of `answers`:
// the program's wait status and what it wrote there.
std::string edit_at_terminal(const std::string& file, const std::string& editor,
                             const std::string& tmp, const std::vector<std::string>& answers,
                             int* status) {
  std::vector<std::string> words = program_words({"edit", "--file", file});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int terminal = -1;
  fflush(nullptr);
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("VISUAL", editor.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  size_t answered = 0;
  auto questions = [&] {
    size_t n = 0;
    for (const char* end : {"[y/N] ", "[e/k/q] "}) {
      for (size_t at = 0; (at = shown.find(end, at)) != std::string::npos; ++at) ++n;
    }
    return n;
  };
  for (;;) {
    struct pollfd ready = {terminal, POLLIN, 0};
    // Bounded only against a program that never asks or never ends.
    if (poll(&ready, 1, 60000) <= 0) break;
    char buffer[512];
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has gone
    shown.append(buffer, static_cast<size_t>(n));
    if (answered < answers.size() && questions() > answered) {
      std::string line = answers[answered++] + "\n";
      if (write(terminal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
  }
  close(terminal);
  *status = wait_for(pid);
  return shown;
}

// Said no to, an edit asks what now, as visudo does: back to the editor
// with the edit as it stands, keep it and quit, or quit.
TEST(EditSaidNo, AsksWhatNow) {
  struct Row {
    std::vector<std::string> answers;
    int status;
    int editor_runs;
    std::string after;  // "" for the file as it was
    bool kept;          // the edited copy kept, and named
  };
  const std::string before = "admins:alice\n";
  const Row rows[] = {
      {{"n", "q"}, 1, 1, "", false},
      {{"n", "k"}, 1, 1, "", true},
      {{"n", "e", "y"}, 0, 2, "admins:alice\ng1:u\ng2:u\n", false},
      {{"n", "what", "e", "n", "q"}, 1, 2, "", false},
      {{"n", "e", "n", "k"}, 1, 2, "", true},
  };
  for (const Row& r : rows) {
    std::string trace;
    for (const std::string& a : r.answers) trace += a + " ";
    SCOPED_TRACE(trace);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, before));
    ASSERT_EQ(mkdir((dir / "tmp").c_str(), 0700), 0);
    // Each run adds a line of its own, gN:u, to the copy as it stands.
    std::string editor = editor_script(
        dir, "n=$(cat '" + dir.path() + "/runs' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" +
                 dir.path() + "/runs'; printf 'g%s:u\\n' $n >> \"$1\"");
    ASSERT_FALSE(editor.empty());
    int status = -1;
    std::string shown = edit_at_terminal(path, editor, dir / "tmp", r.answers, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == r.status) << shown;
    EXPECT_EQ(file_bytes(dir / "runs"), std::to_string(r.editor_runs) + "\n") << shown;
    EXPECT_EQ(file_bytes(path), r.after.empty() ? before : r.after) << shown;
    EXPECT_NE(shown.find("what now? (e)dit again, (k)eep the edit and quit, (q)uit [e/k/q] "),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("the edit is kept in ") != std::string::npos, r.kept) << shown;
    EXPECT_EQ(listing(dir / "tmp").empty(), !r.kept) << listing(dir / "tmp");
  }
}

}  // namespace
}  // namespace grelm_test
