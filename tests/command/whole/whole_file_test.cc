// SPDX-License-Identifier: Apache-2.0
// `grelm-entry fix` and `import --from-htgroup`, in-process over small
// files written for each case, and the answers that they (and `edit`)
// show, against the library's own lookup.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"
#include "group_file_sandbox.h"
#include "memory_source.h"
#include "models.h"
#include "text/escape.h"
#include "whole/answers.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// A file of the pieces that damage group files, and the names in it.
std::string random_file(std::mt19937* random) {
  static const char* pieces[] = {"a",  "b", "ab", ":", ",", "\n", "\n",     " ",      "\t",
                                 "\r", "g", "h",  "u", "#", "\0", "g1:u\n", "g2:u\n", "g3: u\n"};
  std::string file;
  for (size_t n = (*random)() % 80; n > 0; --n) {
    const char* piece = pieces[(*random)() % std::size(pieces)];
    file += *piece ? std::string(piece) : std::string(1, '\0');
  }
  return file;
}

// The answer, as the lookup over a memory source gives it, through a
// small buffer so that lines also stream past it.
std::vector<std::string> looked_up(const std::string& file, const std::string& user) {
  return grelm_model::scan_in_chunks(file, user, 16, 7).value_or(std::vector<std::string>());
}

TEST(GrelmEntryWholeFileAnswers, OnePassGivesTheLookupsAnswers) {
  std::mt19937 random(36);
  for (int f = 0; f < 400; ++f) {
    std::string file = random_file(&random);
    grelm_tool::Answers answers = grelm_tool::answers_of(file);
    std::set<std::string> users = members_of(file);
    users.insert({"u", "a", "nobody"});
    for (const std::string& user : users) {
      ASSERT_EQ(answers.of(user), looked_up(file, user))
          << "file " << grelm_tool::escaped(file) << ", user " << grelm_tool::escaped(user);
    }
  }
}

struct WholeCase {
  std::string before;                // "<missing>": no file
  std::vector<std::string> words;    // "%" is the group file's path
  std::optional<std::string> after;  // nullopt: the bytes of `before`
  int status;
  std::string out;  // all of it, "%" for the path
  std::string err;  // a part of it that must be there; "" for none at all
};

void run_cases(const std::vector<WholeCase>& cases, const std::string& htgroup = "") {
  for (const WholeCase& c : cases) {
    TempFile file(c.before);
    if (c.before == "<missing>") unlink(file.path().c_str());
    TempFile source(htgroup);
    std::vector<std::string> words;
    for (const std::string& w : c.words) {
      words.push_back(w == "%" ? file.path() : w == "&" ? source.path() : w);
    }
    CliRun run = run_cli(words);
    std::string what = "before " + grelm_tool::escaped(c.before) + ", " + c.words[0];
    EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
    EXPECT_EQ(grelm_tool::escaped(file_bytes(file.path())),
              grelm_tool::escaped(c.after.value_or(c.before)))
        << what;
    EXPECT_EQ(run.out, with_path(c.out, file.path(), '%')) << what;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << what;
    } else {
      EXPECT_NE(run.err.find(with_path(c.err, file.path(), '%')), std::string::npos) << what << "\n"
                                                                                     << run.err;
    }
  }
}

const std::vector<std::string> kFix = {"fix", "-f", "%", "--yes"};

TEST(GrelmEntryFix, Repairs) {
  run_cases({
      // A carriage return's repair gives the user access.
      {"admins:alice,bob\r\n", kFix, "admins:alice,bob\n", 0, "bob\\r: - admins\nbob: + admins\n",
       ""},
      {"staff:carol dave\n", kFix, "staff:carol,dave\n", 0,
       "\"carol dave\": - staff\ncarol: + staff\ndave: + staff\n", ""},
      {" ops : erin ,, frank\t\n", kFix, "ops:erin,frank\n", 0,
       "\" erin \": - \" ops \"\n\" frank\\t\": - \" ops \"\nerin: + ops\nfrank: + ops\n", ""},
      // Repairs that change nobody's answer.
      {"notes\ng:a,,b,\n  \nh:c\n", kFix, "g:a,b\nh:c\n", 0, "", ""},
      {"g:a\r\n\r\nh:b\r", kFix, "g:a\n\nh:b", 0, "a\\r: - g\nb\\r: - h\na: + g\nb: + h\n", ""},
      // Left as they are, with why: a line the lookup ignores for its NUL,
      // a "#" line, a group name of blanks only.
      {"g: a\0\n# owner: web team\n :x\n"s, kFix, std::nullopt, 0,
       "nothing to change: no line needs a repair\n",
       "%:1: note: left as it is: the line holds a NUL byte"},
      {"g: a\0\n# owner: web team\n :x\n"s, kFix, std::nullopt, 0,
       "nothing to change: no line needs a repair\n",
       "%:2: note: left as it is: a line that starts with \"#\""},
      {"g: a\0\n# owner: web team\n :x\n"s, kFix, std::nullopt, 0,
       "nothing to change: no line needs a repair\n",
       "%:3: note: left as it is: its group name is only blanks"},
      // A repair that would put a user on a fifth line, which would take
      // all of the user's groups, is left; the others are made.
      {"g1:u\ng2:u\ng3:u\ng4:u\ng5: u\nh: v\n", kFix, "g1:u\ng2:u\ng3:u\ng4:u\ng5: u\nh:v\n", 0,
       "\" v\": - h\nv: + h\n",
       "%:5: note: left as it is: repaired, it would list \"u\" on more than 4 lines"},
      // The new file's warnings.
      {"g:a\r\nh:\n", kFix, "g:a\nh:\n", 0, "a\\r: - g\na: + g\n",
       "%:2: warning: group \"h\" has an empty member list"},
      // Without --yes and a terminal, nothing is written.
      {"g:a \n",
       {"fix", "-f", "%"},
       std::nullopt,
       1,
       "\"a \": - g\na: + g\n",
       "not written: there is no terminal to ask at; --yes writes without asking"},
      {"g:a \nh:b\nx\ny:z\n",
       {"fix", "-f", "%", "--dry-run"},
       std::nullopt,
       0,
       "\"a \": - g\na: + g\n"
       "--- %\n+++ %\n@@ -1,4 +1,3 @@\n-g:a \n+g:a\n h:b\n-x\n y:z\n",
       ""},
      // A last line without a line feed that the repair empties is gone
      // from the new file: the diff drops it and reads nothing past the end.
      {"g:a\n\r",
       {"fix", "-f", "%", "--dry-run"},
       std::nullopt,
       0,
       "--- %\n+++ %\n@@ -1,2 +1 @@\n g:a\n-\r\n\\ No newline at end of file\n",
       ""},
      {"g:a", kFix, std::nullopt, 0, "nothing to change: no line needs a repair\n", ""},
      {"<missing>", kFix, "<missing>", 2, "", "cannot read it: No such file or directory"},
  });
}

// After `fix --yes`, every user's answer by the real lookup at the real
// path is what fix printed, and a second fix finds nothing to repair.
TEST(GrelmEntryFix, PrintsEveryChangeOfAnswer) {
  SandboxRun run = run_sandboxed([] {
    std::mt19937 random(3600);
    std::string failures;
    int changed = 0;
    for (int f = 0; f < 150 && failures.empty(); ++f) {
      std::string file = random_file(&random);
      if (!write_group_file(file)) return std::string("write failed");
      CliRun fix = run_cli({"fix", "--yes"});
      std::string fixed = file_bytes(kGroupFilePath);
      std::string what = "file " + grelm_tool::escaped(file) + ":\n";
      if (fix.status != 0) {
        failures += what + "  exit " + std::to_string(fix.status) + ": " + fix.err;
        continue;
      }
      std::set<std::string> users = members_of(file);
      for (const std::string& u : members_of(fixed)) users.insert(u);
      std::map<std::string, Groups> before, after;
      if (!write_group_file(file)) return std::string("write failed");
      for (const std::string& u : users) before[u] = lookup(u.c_str());
      if (!write_group_file(fixed)) return std::string("write failed");
      std::multiset<std::string> wanted;
      for (const std::string& u : users) {
        std::vector<std::string> old_groups = before[u].value_or(std::vector<std::string>());
        std::vector<std::string> new_groups =
            lookup(u.c_str()).value_or(std::vector<std::string>());
        std::string line = grelm_tool::listing_word(u) + ":";
        const char* separator = " ";
        std::set<std::string> shown;
        for (const auto& [from, other, mark] : {std::tuple(&new_groups, &old_groups, "+ "),
                                                std::tuple(&old_groups, &new_groups, "- ")}) {
          for (const std::string& g : *from) {
            if (std::find(other->begin(), other->end(), g) != other->end()) continue;
            if (!shown.insert(mark + g).second) continue;
            line += separator + (mark + grelm_tool::listing_word(g));
            separator = ", ";
          }
        }
        if (!shown.empty()) wanted.insert(line + "\n");
      }
      std::multiset<std::string> printed;
      if (fix.out.rfind("nothing to change", 0) != 0) {
        for (const std::string& line : grelm_model::split(fix.out, '\n')) {
          if (!line.empty()) printed.insert(line + "\n");
        }
      }
      if (printed != wanted) {
        std::string p, w;
        for (const std::string& l : printed) p += "    " + l;
        for (const std::string& l : wanted) w += "    " + l;
        failures += what + "  printed:\n" + p + "  the lookup's changes:\n" + w;
      }
      changed += !printed.empty();
      CliRun again = run_cli({"fix", "--yes"});
      if (again.out != "nothing to change: no line needs a repair\n") {
        failures += what + "  a second fix: " + again.out;
      }
    }
    if (changed < 40) failures += "too few fixes changed an answer: " + std::to_string(changed);
    return failures;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "");
}

// The program run on a terminal of its own, given `answer` once it asks;
// what it printed there, and its exit status.
std::string on_a_terminal(std::vector<std::string> words, const std::string& answer, int* status) {
  std::vector<std::string> argv = program_words(words);
  std::vector<char*> raw;
  for (std::string& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execvp(raw[0], raw.data());
    _exit(127);
  }
  std::string shown;
  bool answered = false;
  for (;;) {
    struct pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 30000) <= 0) break;
    char buffer[512];
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has gone
    shown.append(buffer, static_cast<size_t>(n));
    if (!answered && shown.find("[y/N] ") != std::string::npos) {
      answered =
          write(terminal, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    }
  }
  close(terminal);
  *status = wait_for(pid);
  return shown;
}

TEST(GrelmEntryFix, AsksAtATerminal) {
  TempDir dir;
  std::string path = dir / "group_auth";
  for (const auto& [answer, status, after] :
       {std::tuple("y\n", 0, "g:a\n"), std::tuple("n\n", 1, "g:a \n")}) {
    ASSERT_TRUE(put_file(path, "g:a \n"));
    int wait_status = -1;
    std::string shown = on_a_terminal({"fix", "--file", path}, answer, &wait_status);
    EXPECT_NE(shown.find("write " + path + "? [y/N] "), std::string::npos) << shown;
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status) << shown;
    EXPECT_EQ(file_bytes(path), after) << shown;
  }
}

// A hostile line (ESC[9F ESC[J erases the lines above it; a C1 CSI; a
// zero-width space and a right-to-left override, which hide or reorder a
// name) drives no terminal that shows a dry run's diff, the names of an
// answer, or a hint; the same diff through a pipe is the file's bytes, and
// patch(1) applies it.
TEST(GrelmEntryOutput, NoByteOfTheFileDrivesATerminal) {
  const std::string hostile =
      "ops:mallory\x1b[9F\x1b[J,bob\xe2\x80\x8b,eve\xe2\x80\xae\xc2\x9b,a\xc2\xad" "b\n";
  const std::string rest = "web:dave \nad\xe2\x80\xaemins:zed\n";
  const std::string before = "admins:alice\n" + hostile + rest;
  const std::vector<std::string> raw = {"\x1b", "\xc2\x9b", "\xe2\x80\x8b", "\xe2\x80\xae",
                                        "\xc2\xad"};
  TempDir dir;
  std::string path = dir / "group_auth";
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> commands = {
      {{"add", "--dry-run", "--file", path, "admins", "carol"},
       {"mallory\\x1b[9F\\x1b[J,bob\\xe2\\x80\\x8b,eve\\xe2\\x80\\xae\\xc2\\x9b,a\\xc2\\xadb"}},
      {{"fix", "--dry-run", "--file", path}, {" ops:mallory\\x1b[9F", "ad\\xe2\\x80\\xaemins"}},
      {{"groups", "--file", path, "bob\xe2\x80\x8b", "eve\xe2\x80\xae\xc2\x9b", "bob"},
       {"bob\\xe2\\x80\\x8b: ops", "eve\\xe2\\x80\\xae\\xc2\\x9b: ops"}},
      {{"members", "--file", path, "ops"}, {"mallory\\x1b[9F\\x1b[J"}},
      {{"list", "--file", path}, {"ad\\xe2\\x80\\xaemins"}},
  };
  for (const auto& [words, escaped_forms] : commands) {
    SCOPED_TRACE(words[0] + " " + words[1]);
    ASSERT_TRUE(put_file(path, before));
    int status = -1;
    std::string shown = on_a_terminal(words, "", &status);
    for (const std::string& bytes : raw) {
      EXPECT_EQ(shown.find(bytes), std::string::npos) << grelm_tool::escaped(shown);
    }
    for (const std::string& form : escaped_forms) {
      EXPECT_NE(shown.find(form), std::string::npos) << grelm_tool::escaped(shown);
    }
  }
  if (system("patch --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no patch(1) here";
  ASSERT_TRUE(put_file(path, before));
  CliRun diff = run_cli({"add", "--dry-run", "--file", path, "admins", "carol"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  EXPECT_NE(diff.out.find(hostile), std::string::npos) << "a piped diff is the file's bytes";
  std::string patch = dir / "diff";
  ASSERT_TRUE(put_file(patch, diff.out));
  ASSERT_EQ(system(("patch --fuzz=0 -s '" + path + "' '" + patch + "' >/dev/null 2>&1").c_str()),
            0);
  EXPECT_EQ(file_bytes(path), "admins:alice,carol\n" + hostile + rest);
}

// As for add and remove: the file's other names would keep the old
// contents.
TEST(GrelmEntryFix, AFileWithOtherHardLinksIsLeftUnlessAsked) {
  TempDir dir;
  std::string path = dir / "group_auth", other = dir / "other";
  ASSERT_TRUE(put_file(path, "g:a \n"));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  CliRun refused = run_cli({"fix", "--yes", "--file", path});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("refused: the file has 1 other hard link"), std::string::npos)
      << refused.err;
  EXPECT_EQ(file_bytes(path), "g:a \n");
  CliRun asked = run_cli({"fix", "--yes", "--break-hard-links", "--file", path});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(file_bytes(path), "g:a\n");
  EXPECT_EQ(file_bytes(other), "g:a \n");
}

const std::vector<std::string> kImport = {"import", "-f", "%", "--yes", "--from-htgroup", "&"};

TEST(GrelmEntryImport, Converts) {
  run_cases({{"<missing>", kImport, "admins:alice,bob,dave\nstaff:carol\n", 0,
              "alice: + admins\nbob: + admins\ndave: + admins\ncarol: + staff\n",
              "note: group \"empty\" lists nobody, so it is left out"}},
            "# the web team\nadmins: alice bob\n\n  staff:carol  \r\nadmins: dave alice\n"
            "empty:\n");
  // Quotes and a joined line, as the web server reads them.
  run_cases({{"<missing>", kImport, "g:john smith,o'neil,zed\n", 0,
              "\"john smith\": + g\no'neil: + g\nzed: + g\n",
              // A blank inside a name is so rarely meant that check asks.
              ":1: warning: members are separated by commas: \"john smith\" is one member"}},
            "g:: \"john smith\" 'o\\'neil' \\\n  zed\n");
  // An existing file is replaced: the change of answer against it.
  run_cases({{"admins:alice\nweb:bob\n", kImport, "admins:alice,carol\n", 0,
              "bob: - web\ncarol: + admins\n", ""},
             {"admins:alice\nweb:bob\n",
              {"import", "-f", "%", "--dry-run", "--from-htgroup", "&"},
              std::nullopt,
              0,
              "bob: - web\ncarol: + admins\n"
              "--- %\n+++ %\n@@ -1,2 +1 @@\n-admins:alice\n-web:bob\n+admins:alice,carol\n",
              ""},
             {"admins:alice,carol\n", kImport, std::nullopt, 0,
              "nothing to change: the file already holds these groups\n", ""}},
            "admins: alice carol\n");
  run_cases({{"<missing>",
              {"import", "-f", "%", "--dry-run", "--from-htgroup", "&"},
              std::nullopt,
              0,
              "a: + g\n--- /dev/null\n+++ %\n@@ -0,0 +1 @@\n+g:a\n",
              ""}},
            "g: a\n");
}

TEST(GrelmEntryImport, Refusals) {
  const std::string kept = "g:old\n";
  auto refused = [&](const std::string& htgroup, const std::string& why) {
    run_cases({{kept, kImport, std::nullopt, 1, "", why}}, htgroup);
  };
  refused("a: u\nb: u\nc: u\nd: u\ne: u v\n",
          "refused: user \"u\" would be in 5 groups (a, b, c, d, e)");
  refused("g: a,b\n", ":1: refused: user name \"a,b\" holds a comma");
  refused("g: x\nh: a:b\n", ":2: refused: user name \"a:b\" holds a colon");
  refused("g: \" a\"\n", "refused: user name \" a\" starts with a blank");
  refused("g: a\0\n"s, "refused: it holds a NUL byte");
  // Too long as joined, at the line where the joined line begins.
  const std::string half(8u << 20, 'b');
  refused("g: a\nh: " + half + "\\\n" + half + "\n",
          ":2: refused: the line is longer than the web server reads");
  // Longer than an older server read.
  run_cases({{"<missing>", kImport, "h:" + std::string(100000, 'b') + "\n", 0,
              std::string(100000, 'b') + ": + h\n", ""}},
            "h: " + std::string(100000, 'b') + "\n");
  run_cases({{kept,
              {"import", "-f", "%", "--yes", "--from-htgroup", "/nonexistent/groups"},
              std::nullopt,
              2,
              "",
              "/nonexistent/groups: No such file or directory"},
             {kept,
              {"import", "-f", "%", "--yes"},
              std::nullopt,
              2,
              "",
              "import needs --from-htgroup FILE"}});
}

// A mistyped --from-htgroup may name a secret: nothing of it is echoed
// beyond a short prefix of a rejected word, and no line whole.
TEST(GrelmEntryImport, NoLineOfASecretIsEchoed) {
  std::string hashes, key = "-----BEGIN PRIVATE KEY-----\n";
  for (const char* user : {"root", "daemon", "alice"}) {
    hashes += std::string(user) +
              ":$6$rounds=5000$saltsaltsalt$Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4cXV1eHF1dXhxdXV4"
              "cXV1eA:19000:0:99999:7:::\n";
  }
  for (int i = 0; i < 12; ++i) {
    key += "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC" + std::to_string(1000 + i) +
           "x7Qm9vYmFy\n";
  }
  key += "-----END PRIVATE KEY-----\n";
  for (const std::string& secret : {hashes, key}) {
    TempFile source(secret), target("g:old\n");
    ASSERT_EQ(chmod(source.path().c_str(), 0600), 0);
    CliRun run = run_cli({"import", "-f", target.path(), "--yes", "--from-htgroup", source.path()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(file_bytes(target.path()), "g:old\n");
    std::string shown = run.out + run.err;
    // No stretch of a line longer than the prefix that a message may show.
    for (size_t at = 0; at + 33 <= secret.size(); ++at) {
      std::string stretch = secret.substr(at, 33);
      if (stretch.find('\n') != std::string::npos) continue;
      ASSERT_EQ(shown.find(stretch), std::string::npos) << shown;
    }
  }
}

// A sparse GiB of NUL bytes is refused after its first chunk, not read
// whole: the program's peak memory stays far below the file's size.
TEST(GrelmEntryImport, ANulHoldingSourceIsRefusedInBoundedMemory) {
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "the emulator's memory would be measured";
  TempDir dir;
  std::string source = dir / "sparse", target = dir / "group_auth";
  ASSERT_TRUE(put_file(source, "g: a\n"));
  ASSERT_EQ(truncate(source.c_str(), off_t{1} << 30), 0);
  ASSERT_TRUE(put_file(target, "g:old\n"));
  pid_t pid = start_program({"import", "-f", target, "--yes", "--from-htgroup", source});
  ASSERT_GT(pid, 0);
  int status = 0;
  struct rusage used = {};
  while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_LT(used.ru_maxrss, 256L * 1024) << "KiB at its peak";
  EXPECT_EQ(file_bytes(target), "g:old\n");
}

// A line longer than the web server reads is refused in the first pass,
// before the file is read whole.
TEST(GrelmEntryImport, ALongLineIsRefusedInBoundedMemory) {
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "the emulator's memory would be measured";
  TempDir dir;
  std::string source = dir / "long", target = dir / "group_auth";
  {
    // Written a piece at a time: the program's peak counts the test's own
    // memory that it was started from.
    std::ofstream out(source, std::ios::binary);
    const std::string piece(size_t{1} << 20, 'b');
    out << "g: ";
    for (int i = 0; i < 300; ++i) out << piece;
    out << "\n";
    ASSERT_TRUE(out.good());
  }
  ASSERT_TRUE(put_file(target, "g:old\n"));
  pid_t pid = start_program({"import", "-f", target, "--yes", "--from-htgroup", source});
  ASSERT_GT(pid, 0);
  int status = 0;
  struct rusage used = {};
  while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_LT(used.ru_maxrss, 256L * 1024) << "KiB at its peak";
  EXPECT_EQ(file_bytes(target), "g:old\n");
}

}  // namespace
}  // namespace grelm_test
