// SPDX-License-Identifier: Apache-2.0
// The grelm-entry command, run in-process over group files written for
// each case; and held to the lookup itself at the real path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "check/messages.h"
#include "read/group_names.h"
#include "text/closest.h"
#include "text/escape.h"
#include "group_file_sandbox.h"
#include "models.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// "LINE:KIND" for each finding, kind being warning or note, in order.
std::string findings(const CliRun& run, const std::string& path) {
  std::string out;
  size_t pos = 0;
  while (pos < run.out.size()) {
    size_t end = run.out.find('\n', pos);
    std::string line = run.out.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind(path + ":", 0) != 0) continue;
    std::string rest = line.substr(path.size() + 1);
    size_t colon = rest.find(": ");
    if (colon == std::string::npos || !isdigit(static_cast<unsigned char>(rest[0]))) continue;
    std::string kind = rest.substr(colon + 2, rest.find(':', colon + 2) - colon - 2);
    out += (out.empty() ? "" : " ") + rest.substr(0, colon) + ":" + kind;
  }
  return out;
}

struct CheckCase {
  std::string file;
  std::string findings;  // LINE:KIND ...
  int status;
  std::string text;  // a part of the output that must be there
};

const CheckCase kCheckCases[] = {
    {"admins:alice,bob\nstaff:carol\n", "", 0, ": 2 lines, 0 warnings, 0 notes"},
    {"", "", 0, ": 0 lines, 0 warnings, 0 notes"},
    {"\n\ng:a\n\n", "", 0, ""},
    {"g:a,b\r\nh:c\r\n", "1:warning 2:warning", 1, "last member \"b\\r\": it never matches \"b\""},
    {"g:a, b\n", "1:warning", 1, "member \" b\" starts with a blank"},
    {"g:a\t\n", "1:warning", 1, "member \"a\\t\" ends with a blank"},
    {" g:a\n", "1:warning", 1, "group name \" g\" starts with a blank"},
    {"g:,a\n", "1:warning", 1, "empty member name at the start"},
    {"g:a,\n", "1:warning", 1, "empty member name at the end"},
    {"g:a,,b\n", "1:warning", 1, "empty member name between two commas"},
    {"g:,\n", "1:warning 1:warning", 1, ""},
    {"g:\nh:a\n", "1:warning", 1, "group \"g\" has an empty member list, so the line is ignored"},
    {"g\nh:a\n", "1:warning", 1, "no colon: the line is ignored"},
    {"g:a\0b\nh:a\n"s, "1:warning", 1, "NUL byte"},
    {"g1:u\ng2:u\nx:y\ng3:u\ng4:u\ng5:u\ng6:u\n", "6:warning", 1,
     "user \"u\" is listed by 6 lines (1, 2, 4, 5, 6, 7), more than 4"},
    {"g1:u\ng2:u\ng3:u\ng4:u\n", "", 0, ""},
    {"g:a\ng:b\n", "2:note", 0, "group \"g\" is on line 1 too"},
    {"g:a,b,a\n", "1:note", 0, "member \"a\" is listed twice on this line"},
    {"g:a:b\n", "1:note", 0, "member \"a:b\" holds a colon"},
    {":a\n", "1:note", 0, "empty group name"},
    {"g:a\nlast:b", "", 0, ": 2 lines"},
    {"g:a\nx", "2:warning", 1, "no colon: the line is ignored"},
    {"staff:carol dave\n", "1:warning", 1,
     "1: warning: members are separated by commas: \"carol dave\" is one member"},
    {"staff:alice,carol\tdave\n", "1:warning", 1, "\"carol\\tdave\" is one member"},
    {"staff: carol dave\n", "1:warning 1:warning", 1, "\" carol dave\" is one member"},
    {"# owner: web team\nweb:a\n", "1:warning", 1,
     "1: warning: a \"#\" line is not a comment here: it is read as group \"# owner\", listing "
     "\" web team\"\n"},
    {"# a comment\n", "1:warning", 1,
     "1: warning: a \"#\" line is not a comment here; having no colon, it is ignored\n"},
    {"#x:\n", "1:warning", 1, "group \"#x\", with an empty member list, which is ignored\n"},
    {"#g:a,,b,c,d,e,a\n", "1:warning", 1, "listing \"a\", \"b\", \"c\" and 3 more\n"},
    {"#g:,\n", "1:warning", 1, "group \"#g\", listing nobody\n"},
    {"#g:a\r\n", "1:warning 1:warning", 1, "it never matches \"a\""},
    // The lookup reads a "#" line's members as any others.
    {"#1:u\ng2:u\ng3:u\ng4:u\ng5:u\n", "1:warning 5:warning", 1, "\"u\" is listed by 5 lines"},
};

TEST(GrelmEntryCheck, ReportsEachFindingWithItsLineAndKind) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE("file " + escaped(c.file));
    TempFile file(c.file);
    // Readable by the web server's user, so that only the lines count.
    ASSERT_EQ(chmod(file.path().c_str(), 0644), 0);
    CliRun run = run_cli({"check", "--file", file.path()});
    EXPECT_EQ(findings(run, file.path()), c.findings) << run.out;
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

struct GroupsCase {
  std::string file;
  std::vector<std::string> users;
  std::string out;
  int status;
  std::string err = "";  // the hints, on standard error
};

const GroupsCase kGroupsCases[] = {
    {"admins:alice,bob\nstaff:alice\n", {"alice"}, "alice: admins staff\n", 0},
    {"admins:alice,bob\nstaff:alice\n", {"bob", "carol"},
     "bob: admins\ncarol: (none): not listed\n", 1},
    {"g1:u\ng2:u\nx:y\ng3:u\ng4:u\ng5:u\n", {"u"},
     "u: (none): listed by 5 lines (1, 2, 4, 5, 6), more than 4\n", 1,
     "@:6: note: the line lists \"u\" too, past the 4 lines that can give groups: a user "
     "listed by more than 4 lines gets no groups at all\n"},
    {"g:a\ng:a\n", {"a"}, "a: g g\n", 0},
    {"old admins :a\n:a\n", {"a"}, "a: \"old admins \" \"\"\n", 0},
    {"g:a,,b\n", {""},
     "\"\": (none): an empty name, or one holding a comma or line feed, is never a member\n", 1},
    {"g:a\r\n", {"a"}, "a: (none): not listed\n", 1,
     "@:1: note: member \"a\\r\" is not \"a\": it ends in the line's carriage return (saved "
     "with CRLF line ends?)\n"},
    // A name that could be read as the marker, or as a quoted name, is
    // quoted; so is a user with a blank, at the head of its line.
    {"(none):a\n\"x\":a\n(y:a\n", {"a"}, "a: \"(none)\" \"\\\"x\\\"\" \"(y\"\n", 0},
    {"g:b c\n", {"b c"}, "\"b c\": g\n", 0},
};

TEST(GrelmEntryGroups, ListsTheGroupsOrWhyThereAreNone) {
  for (const GroupsCase& c : kGroupsCases) {
    SCOPED_TRACE("file " + escaped(c.file));
    TempFile file(c.file);
    std::vector<std::string> words = {"groups", "--file", file.path()};
    words.insert(words.end(), c.users.begin(), c.users.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.out, with_path(c.out, file.path()));
    EXPECT_EQ(run.err, with_path(c.err, file.path()));
    EXPECT_EQ(run.status, c.status);
  }
}

// n lines "g:m1", "g:m2"..., or with a `user`, "g1:USER", "g2:USER"...
std::string lines_of(int n, const std::string& user = "") {
  std::string file;
  for (int i = 1; i <= n; ++i) {
    std::string number = std::to_string(i);
    file += user.empty() ? "g:m" + number + "\n" : "g" + number + ":" + user + "\n";
  }
  return file;
}

struct LongListCase {
  std::string file;
  std::string option;  // "", "--verbose" or "--json"
  std::string want;    // the finding's whole line
};

// A group or user on many lines is one finding, naming the first few
// lines unless asked for all; no note per line.
const LongListCase kLongListCases[] = {
    {lines_of(3), "",
     "@:2: note: group \"g\" is on 3 lines (1, 2, 3); lines are not merged, so a user on two "
     "of them gets \"g\" twice\n"},
    {lines_of(12), "",
     "@:2: note: group \"g\" is on 12 lines (1, 2, 3, 4, 5 and 7 more; --verbose lists them "
     "all); lines are not merged, so a user on two of them gets \"g\" twice\n"},
    {lines_of(12), "--verbose",
     "@:2: note: group \"g\" is on 12 lines (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); lines are "
     "not merged, so a user on two of them gets \"g\" twice\n"},
    {lines_of(12, "u"), "",
     "@:5: warning: user \"u\" is listed by 12 lines (1, 2, 3, 4, 5 and 7 more; --verbose "
     "lists them all), more than 4, so \"u\" gets no groups at all\n"},
    {lines_of(12, "u"), "--json",
     "\"user \\\"u\\\" is listed by 12 lines (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), more than 4"},
};

TEST(GrelmEntryCheck, ALongListIsOneFinding) {
  for (const LongListCase& c : kLongListCases) {
    SCOPED_TRACE(c.option + " file " + escaped(c.file));
    TempFile file(c.file);
    ASSERT_EQ(chmod(file.path().c_str(), 0644), 0);
    std::vector<std::string> words = {"check", "--file", file.path()};
    if (!c.option.empty()) words.push_back(c.option);
    CliRun run = run_cli(words);
    std::string want = with_path(c.want, file.path());
    EXPECT_NE(run.out.find(want), std::string::npos) << run.out;
    // That finding and the summary, nothing per line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
}

std::string groups_named_g(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) file += "g" + std::to_string(i) + ":a\n";
  return file;
}

struct ListNamesCase {
  std::string file;
  std::string prefix;
  std::string out;
};

const ListNamesCase kListNamesCases[] = {
    {"admins:a\nab:b\nadmins:c\nstaff:d\nabc\nempty:\n", "a", "admins\nab\n"},
    {"admins:a\nempty:\n", "", "admins\nempty\n"},
    {"", "", ""},
    {"staff:a\n", "x", ""},
    // Only names that print as they are.
    {"x\x01y:a\nback\\slash:b\n:c\n\xff:d\ncr\r:e\n\xc3\xa9t\xc3\xa9:f\nold admins :g\n", "",
     "\xc3\xa9t\xc3\xa9\nold admins \n"},
    // Bounded: the first 1000 names.
    {groups_named_g(1500), "", groups_named_g(1000)},
};

TEST(GrelmEntryList, NamesForCompletion) {
  for (const ListNamesCase& c : kListNamesCases) {
    SCOPED_TRACE("prefix " + c.prefix + " file " + escaped(c.file.substr(0, 80)));
    TempFile file(c.file);
    CliRun run = run_cli({"list", "--file", file.path(), "--names", c.prefix});
    std::string want;
    for (size_t at = 0; at < c.out.size();) {
      size_t end = c.out.find('\n', at);
      std::string line = c.out.substr(at, end - at);
      // groups_named_g() gives lines; the listing gives their names.
      want += line.substr(0, line.find(':')) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(run.out, want);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  CliRun json = run_cli({"list", "--names", "a", "--json"});
  EXPECT_EQ(json.status, 2);
  CliRun missing = run_cli({"list", "--file", "/nonexistent/group_auth", "--names", ""});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  CliRun elsewhere = run_cli({"members", "--names", "a", "g"});
  EXPECT_EQ(elsewhere.status, 2);
}

struct NearMissCase {
  std::string file;
  std::string user;
  std::string out;   // the answer that `groups` prints for the user
  std::string note;  // and the hint, on standard error
};

// One row per kind of near miss, then a real match and a name that is not
// near at all, which get no hint.
const NearMissCase kNearMissCases[] = {
    {"g:a, carol\n", "carol",
     "carol: (none): not listed\n", "@:1: note: member \" carol\" is not \"carol\": it starts "
     "with a blank, which is part of the name\n"},
    {"g:carol\t,a\n", "carol",
     "carol: (none): not listed\n", "@:1: note: member \"carol\\t\" is not \"carol\": it ends "
     "with a blank, which is part of the name\n"},
    {"g:a,dave\r\n", "dave",
     "dave: (none): not listed\n", "@:1: note: member \"dave\\r\" is not \"dave\": it ends in the "
     "line's carriage return (saved with CRLF line ends?)\n"},
    {"g:Carol\n", "carol",
     "carol: (none): not listed\n", "@:1: note: member \"Carol\" is not \"carol\": the letter "
     "case differs, and names are compared byte for byte\n"},
    {"g:a, Carol\r\n", "carol",
     "carol: (none): not listed\n", "@:1: note: member \" Carol\\r\" is not \"carol\": it ends in "
     "the line's carriage return (saved with CRLF line ends?); it starts with a blank, which "
     "is part of the name; the letter case differs, and names are compared byte for byte\n"},
    {"g:staff:carol\n", "carol",
     "carol: (none): not listed\n", "@:1: note: member \"staff:carol\" is not \"carol\": only the "
     "line's first colon ends the group name; later ones are part of the member\n"},
    {"staff carol,dave\n", "carol",
     "carol: (none): not listed\n", "@:1: note: the line holds \"carol\" but has no colon, so it "
     "is not a group line and lists nobody\n"},
    {"carol,dave:\n", "carol",
     "carol: (none): not listed\n", "@:1: note: \"carol\" stands before the line's colon, in the "
     "group name \"carol,dave\", and nothing follows the colon, so the line lists nobody\n"},
    {"g:ca\0rol\n"s, "carol",
     "carol: (none): not listed\n", "@:1: note: the line would list \"carol\", but it holds a NUL "
     "byte, so it is ignored\n"},
    // Some groups, and a line that looks like one more.
    {"g:carol\nh:a,carol \n", "carol",
     "carol: g\n", "@:2: note: member \"carol \" is not \"carol\": it ends with a blank, which "
     "is part of the name\n"},
    {"g:a, carol,carol\n", "carol", "carol: g\n", ""},
    {"g:carolyn,karl,caro,Carl\nh:\ncarolyn\n", "carol", "carol: (none): not listed\n", ""},
};

TEST(GrelmEntryGroups, PointsAtTheLinesThatNearlyListTheUser) {
  for (const NearMissCase& c : kNearMissCases) {
    SCOPED_TRACE("file " + escaped(c.file) + ", user " + c.user);
    TempFile file(c.file);
    CliRun run = run_cli({"groups", "--file", file.path(), c.user});
    EXPECT_EQ(run.out, with_path(c.out, file.path()));
    EXPECT_EQ(run.err, with_path(c.note, file.path()));
    EXPECT_EQ(run.status, c.out.starts_with(c.user + ": (none)") ? 1 : 0);
  }
}

// Only a regular file is read: whatever else is at the path, both
// commands name it, at once.
TEST(GrelmEntryCommand, FilesThatCannotBeRead) {
  TempFile made("");
  std::string fifo = made.path() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::pair<std::string, std::string> paths[] = {
      {"/nonexistent/group_auth", "No such file or directory"},
      {"/tmp", "not a regular file: a directory"},
      {fifo, "not a regular file: a FIFO"},
      {"/dev/zero", "not a regular file: a character device"},
  };
  for (std::string command : {"groups", "check"}) {
    for (const auto& [path, reason] : paths) {
      SCOPED_TRACE(command + " " + path);
      std::vector<std::string> words = {command, "--file", path};
      if (command == "groups") words.push_back("a");
      CliRun run = run_cli(words);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "grelm-entry: " + path + ": " + reason + "\n");
    }
  }
  unlink(fifo.c_str());
}

// Without --file the command reads the fixed path, as the library does.
TEST(GrelmEntryCommand, TheFixedPathMissingOrADirectory) {
  SandboxRun run = run_sandboxed([] {
    CliRun missing = run_cli({"groups", "a"});
    CliRun check_missing = run_cli({"check"});
    mkdir(kGroupFilePath, 0755);
    CliRun directory = run_cli({"groups", "a"});
    return std::to_string(missing.status) + missing.err + std::to_string(check_missing.status) +
           check_missing.err + std::to_string(directory.status) + directory.err;
  });
  GRELM_REQUIRE_SANDBOX(run);
  std::string absent = "grelm-entry: /etc/apache2/group_auth: No such file or directory\n";
  EXPECT_EQ(run.output, "2" + absent + "2" + absent +
                            "2grelm-entry: /etc/apache2/group_auth: not a regular file: a "
                            "directory\n");
}

TEST(GrelmEntryCommand, UsageHelpAndVersion) {
  const std::vector<std::string> wrong[] = {
      {}, {"groups"}, {"check", "extra"}, {"groups", "--file"}};
  for (const auto& words : wrong) {
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage: grelm-entry groups"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  CliRun help = run_cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("grelm-entry check [--file PATH]"), std::string::npos);
  CliRun version = run_cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "grelm-entry " GRELM_VERSION "\n");
}

// help lists every command; help COMMAND gives its usage lines, its
// example and only the options it takes.
TEST(GrelmEntryCommand, HelpForEachCommand) {
  CliRun all = run_cli({"help"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out, run_cli({"--help"}).out);
  struct Case {
    std::vector<std::string> words;
    std::string has, lacks;
  } cases[] = {
      {{"help", "remove"}, "           GROUP USER... | --all USER...\n", "--create"},
      {{"help", "add"}, "Example: grelm-entry add ", "--all"},
      {{"groups", "--help"}, "Usage: grelm-entry groups [--file PATH] [--json] USER...\n",
       "--dry-run"},
      {{"help", "list"}, "Example: grelm-entry list\n", "--all"},
  };
  for (const Case& c : cases) {
    CliRun run = run_cli(c.words);
    EXPECT_EQ(run.status, 0) << c.words[1];
    EXPECT_NE(run.out.find(c.has), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.lacks), std::string::npos) << run.out;
  }
  CliRun unknown = run_cli({"help", "nosuch"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command \"nosuch\""), std::string::npos) << unknown.err;
  // The message names the real range, whatever was refused.
  for (const char* refused : {"-1", "2147484", "2147483647", "99999999999999999999", "1.5", ""}) {
    CliRun wait = run_cli({"add", "--wait", refused, "g", "u"});
    EXPECT_EQ(wait.status, 2) << refused;
    EXPECT_NE(wait.err.find("grelm-entry: --wait needs a whole number of seconds from 0 to "
                            "2147483, not \"" +
                            std::string(refused) + "\""),
              std::string::npos)
        << wait.err;
  }
  TempFile longest("g:a\n");
  CliRun wait = run_cli({"add", "--wait", "2147483", "--file", longest.path(), "g", "u"});
  EXPECT_EQ(wait.status, 0) << wait.err;
}

TEST(GrelmEntryCommand, ClosestNames) {
  const std::vector<std::string> names = {"admins", "staff", "web", "webdev", "ops", "Admins2"};
  struct Case {
    const char* wanted;
    std::vector<std::string> closest;
  } cases[] = {
      {"admisn", {"admins"}},       // two neighbours swapped
      {"admin", {"admins"}},        // one missing
      {"Admins", {"admins", "Admins2"}},  // one edit each, in the order given
      {"wbe", {"web"}},             // a short name allows one edit
      {"xyz", {}},                  // nothing near
      {"staff", {}},                // the name itself is not a suggestion
      {"webde", {"webdev"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = grelm_tool::closest_names(c.wanted, names);
    EXPECT_EQ(got, c.closest) << c.wanted;
  }
  EXPECT_EQ(grelm_tool::edit_distance("", "abc"), 3u);
  EXPECT_EQ(grelm_tool::edit_distance("ab", "ba"), 1u);
  EXPECT_EQ(grelm_tool::no_such_group("admisn", names),
            "no group \"admisn\" in the file; did you mean \"admins\"?");
  EXPECT_EQ(grelm_tool::no_such_group("Admins", names),
            "no group \"Admins\" in the file; did you mean \"admins\" or \"Admins2\"?");
  EXPECT_EQ(grelm_tool::no_such_group("xyz", names), "no group \"xyz\" in the file");
}

// A group has lines when a line names it before a colon, with members or
// without; the names come once each, in the order of their first line,
// from the file's start wherever its offset stands.
TEST(GrelmEntryCommand, GroupNamesOfAFile) {
  TempFile file("web:a\nempty:\nnotes\nweb:b\n x :c\n:d\nnul\0:e\nlast:f"s);
  int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_GT(lseek(fd, 0, SEEK_END), 0);
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(grelm_tool::group_names(fd, &names), 0);
  close(fd);
  EXPECT_EQ(names, (std::vector<std::string>{"web", "empty", " x ", "", "nul\0"s, "last"}));
  int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(grelm_tool::group_names(dir, &names), EISDIR);
  close(dir);
}

// Names from the file cannot drive the terminal.
TEST(GrelmEntryCommand, EscapesControlBytesFromTheFile) {
  TempFile file("\x1b[31mred\x1b[0m:a\ng\t:a\n\x7f\xff:a\nslash\\:a\ncr\r:b,a\r\n");
  CliRun groups = run_cli({"groups", "--file", file.path(), "a"});
  EXPECT_EQ(groups.out, "a: \\x1b[31mred\\x1b[0m \"g\\t\" \\x7f\\xff slash\\\\\n");
  EXPECT_EQ(groups.err, file.path() +
                            ":5: note: member \"a\\r\" is not \"a\": it ends in the line's carriage "
                            "return (saved with CRLF line ends?)\n");
  CliRun check = run_cli({"check", "--file", file.path()});
  EXPECT_EQ(check.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(check.out.find('\r'), std::string::npos);
  EXPECT_NE(check.out.find("\"a\\r\""), std::string::npos) << check.out;
}

// Valid UTF-8 stands as it is; each byte of a control or of a sequence
// that is not UTF-8 is \xHH, so the text reads back as the bytes.
TEST(GrelmEntryCommand, EscapedKeepsUtf8AndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"w\xc3\xa9" "b", "w\xc3\xa9" "b"},                      // é
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // € and an emoji
      {"\xc2\xa0\xef\xbf\xbf", "\xc2\xa0\xef\xbf\xbf"},            // U+00A0, U+FFFF
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                  // U+10FFFF, the last
      {"a\x01\x1b\x7f", "a\\x01\\x1b\\x7f"},                 // C0 and DEL
      {"\\\r\n\t"s + '\0', "\\\\\\r\\n\\t\\x00"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},  // C1 controls
      // Format characters, which hide or reorder what follows: zero-width
      // space and joiner, right-to-left override, soft hyphen, byte order
      // mark, line separator, a tag; and the neighbours that print.
      {"b\xe2\x80\x8b" "c\xe2\x80\x8d", "b\\xe2\\x80\\x8b" "c\\xe2\\x80\\x8d"},
      {"\xe2\x80\xae\xc2\xad\xef\xbb\xbf", "\\xe2\\x80\\xae\\xc2\\xad\\xef\\xbb\\xbf"},
      {"\xe2\x80\xa8\xf3\xa0\x80\x81", "\\xe2\\x80\\xa8\\xf3\\xa0\\x80\\x81"},
      {"\xe2\x80\x8a\xe2\x80\xb0\xc2\xae", "\xe2\x80\x8a\xe2\x80\xb0\xc2\xae"},
      {"\xc0\xaf", "\\xc0\\xaf"},                          // overlong /
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                  // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},          // overlong, four bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},          // past U+10FFFF
      {"\xf5\x80", "\\xf5\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},                          // truncated at the end
      {"\xe2\x82x", "\\xe2\\x82x"},                        // truncated before ASCII
      {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},                    // a lead, then a whole é
      {"\x80\xbf", "\\x80\\xbf"},                          // lone continuations
      {"\xfe\xff", "\\xfe\\xff"},
  };
  for (const auto& [bytes, shown] : cases) {
    EXPECT_EQ(grelm_tool::escaped(bytes), shown) << escaped(bytes);
  }
  EXPECT_EQ(grelm_tool::quoted("a \"\xc3\xa9\"\x9b"), "\"a \\\"\xc3\xa9\\\"\\x9b\"");
  const std::pair<std::string, std::string> words[] = {
      {"w\xc3\xa9" "b", "w\xc3\xa9" "b"}, {"", "\"\""},           {"a b", "\"a b\""},
      {"(none)", "\"(none)\""},     {"(x", "\"(x\""},         {"\"q\"", "\"\\\"q\\\"\""},
      {"x(none)", "x(none)"},       {"a\"", "a\""},
  };
  for (const auto& [name, word] : words) {
    EXPECT_EQ(grelm_tool::listing_word(name), word) << escaped(name);
  }
  // The whole command follows: a UTF-8 group prints as it is.
  TempFile file("w\xc3\xa9" "b:a\n\xc2\x9b" "31m:a\n");
  CliRun groups = run_cli({"groups", "--file", file.path(), "a"});
  EXPECT_EQ(groups.out, "a: w\xc3\xa9" "b \\xc2\\x9b31m\n");
}

// What the command says is what the lookup does: for every member of
// each file, `groups --file` at the real path gives the lookup's answer.
TEST(GrelmEntryGroups, AgreesWithTheLookupForEveryMember) {
  std::vector<std::string> files = {
      "admins:alice,bob\nstaff:alice, carol\r\nweb:alice,,erin,\nops:alice\nbackup:alice\n"
      "x y :bob\nempty:\nnotes\ndev:frank,frank,a:b\nstaff:erin\n:guest\n"s,
      "g:a\0b\nh:b\nlast:a"s};
  std::mt19937 random(5);
  const char* pieces[] = {"a", "b", "ab", ":", ",", "\n", " ", "\r", "g"};
  for (int i = 0; i < 30; ++i) {
    std::string file;
    for (int n = 0; n < 60; ++n) file += pieces[random() % std::size(pieces)];
    files.push_back(file);
  }
  for (const std::string& file : files) {
    std::vector<std::string> users;
    for (const std::string& line : grelm_model::split(file, '\n')) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      for (const std::string& m : grelm_model::split(line.substr(colon + 1), ',')) {
        if (!m.empty() && m.find('\0') == std::string::npos) users.push_back(m);
      }
    }
    SCOPED_TRACE("file " + escaped(file));
    SandboxRun run = run_sandboxed([&] {
      if (!write_group_file(file)) return std::string("write failed");
      std::string mismatches;
      for (const std::string& user : users) {
        Groups answer = lookup(user.c_str());
        std::string want = grelm_tool::listing_word(user) + ":";
        for (const std::string& g : answer.value_or(std::vector<std::string>())) {
          want += " " + grelm_tool::listing_word(g);
        }
        CliRun with_file = run_cli({"groups", "--file", kGroupFilePath, user});
        CliRun fixed = run_cli({"groups", user});
        std::string first_line = with_file.out.substr(0, with_file.out.find('\n'));
        bool same = answer ? first_line == want && with_file.status == 0
                           : with_file.out.rfind(want + " (none)", 0) == 0 && with_file.status == 1;
        if (!same || fixed.out != with_file.out) {
          mismatches += "user " + escaped(user) + ": lookup " + describe(answer) + ", --file " +
                        escaped(with_file.out) + ", fixed path " + escaped(fixed.out) + "\n";
        }
      }
      return mismatches;
    });
    GRELM_REQUIRE_SANDBOX(run);
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
}  // namespace grelm_test
