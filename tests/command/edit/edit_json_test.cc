// SPDX-License-Identifier: Apache-2.0
// What a program reads of the editing commands: --json's objects, each
// with its "type", read back with json-glib; one error object with its
// stable code for each kind of refusal and fault, and the file left as it
// was; --diff after a real edit; --dry-run --exit-code; --absent-ok; and
// the manual page naming every code.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"
#include "lock_holding_child.h"
#include "text/error_codes.h"

namespace grelm_test {
namespace {

// The objects of JSON Lines output, each line parsed on its own.
class JsonObjects {
 public:
  explicit JsonObjects(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      JsonParser* parser = json_parser_new();
      JsonNode* node = nullptr;
      if (json_parser_load_from_data(parser, line.data(), static_cast<gssize>(line.size()),
                                     nullptr) &&
          JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser))) {
        node = json_node_copy(json_parser_get_root(parser));
      }
      g_object_unref(parser);
      if (node == nullptr) {
        all_parsed_ = false;
        continue;
      }
      nodes_.push_back(node);
    }
  }
  ~JsonObjects() {
    for (JsonNode* node : nodes_) json_node_unref(node);
  }
  JsonObjects(const JsonObjects&) = delete;
  JsonObjects& operator=(const JsonObjects&) = delete;

  bool all_parsed() const { return all_parsed_; }
  size_t size() const { return nodes_.size(); }
  JsonObject* at(size_t i) const { return json_node_get_object(nodes_[i]); }

  // The "type" of each object, blank-separated ("?" for one without).
  std::string types() const {
    std::string out;
    for (size_t i = 0; i < size(); ++i) {
      out += (i ? " " : "") + string(i, "type", "?");
    }
    return out;
  }
  // The objects of `type`, by index.
  std::vector<size_t> of_type(const std::string& type) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < size(); ++i) {
      if (string(i, "type") == type) out.push_back(i);
    }
    return out;
  }
  std::string string(size_t i, const char* key, const char* absent = "<absent>") const {
    JsonObject* object = at(i);
    if (!json_object_has_member(object, key)) return absent;
    JsonNode* node = json_object_get_member(object, key);
    if (JSON_NODE_HOLDS_NULL(node)) return "<null>";
    if (json_node_get_value_type(node) == G_TYPE_BOOLEAN) {
      return json_node_get_boolean(node) ? "true" : "false";
    }
    if (json_node_get_value_type(node) == G_TYPE_INT64) {
      return std::to_string(json_node_get_int(node));
    }
    if (JSON_NODE_HOLDS_ARRAY(node)) {
      std::string out;
      JsonArray* array = json_node_get_array(node);
      for (guint k = 0; k < json_array_get_length(array); ++k) {
        out += (k ? "," : "") + std::string(json_array_get_string_element(array, k));
      }
      return out;
    }
    return json_node_get_string(node);
  }

 private:
  std::vector<JsonNode*> nodes_;
  bool all_parsed_ = true;
};

// The run with standard input away from any terminal, so that a question
// has nobody to ask.
CliRun run_without_terminal(const std::vector<std::string>& words) {
  int saved = dup(STDIN_FILENO);
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(null, STDIN_FILENO);
  close(null);
  CliRun run = run_cli(words);
  dup2(saved, STDIN_FILENO);
  close(saved);
  return run;
}

constexpr char kFile[] = "admins:alice,bob\nweb:carol\n";

// Each type of object, in the order a run gives them, with the fields
// that a program reads of it.
TEST(GrelmEntryEditJson, EachTypeReadsBack) {
  struct Case {
    const char* what;
    std::vector<std::string> words;  // before --file; "@" stands for the directory
    const char* types;
    const char* changed;
    const char* dry_run;
    bool backup;      // a backup's path, not null
    bool has_diff;    // a non-empty diff
    const char* after;  // the file afterwards
  } cases[] = {
      {"add", {"add", "admins", "dave"}, "access change summary", "true", "false", true, true,
       "admins:alice,bob,dave\nweb:carol\n"},
      {"a dry run", {"--dry-run", "remove", "admins", "bob"}, "access change summary", "false",
       "true", false, true, kFile},
      {"nothing to change", {"add", "admins", "bob"}, "note summary", "false", "false", false,
       false, kFile},
      {"set", {"set", "web", "alice"}, "access access change summary", "true", "false", true,
       true, "admins:alice,bob\nweb:alice\n"},
      {"fix", {"--yes", "fix"}, "access access summary", "true", "false", true, true,
       "admins:alice,bob\nweb:carol\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    // fix has a carriage return to take out; the others a clean file.
    ASSERT_TRUE(put_file(path, std::string(c.what) == "fix"
                                   ? "admins:alice,bob\nweb:carol \r\n"
                                   : kFile));
    std::vector<std::string> words = {"--json", "--file", path};
    words.insert(words.end(), c.words.begin(), c.words.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    JsonObjects objects(run.out);
    ASSERT_TRUE(objects.all_parsed()) << run.out;
    EXPECT_EQ(objects.types(), c.types) << run.out;
    ASSERT_EQ(objects.of_type("summary").size(), 1u);
    size_t summary = objects.of_type("summary")[0];
    EXPECT_EQ(summary, objects.size() - 1) << "the summary closes the run";
    EXPECT_EQ(objects.string(summary, "changed"), c.changed);
    EXPECT_EQ(objects.string(summary, "dry_run"), c.dry_run);
    EXPECT_EQ(objects.string(summary, "backup"),
              c.backup ? dir.path() + "/group_auth-" : "<null>");
    EXPECT_EQ(objects.string(summary, "diff").empty(), !c.has_diff);
    EXPECT_EQ(file_bytes(path), c.after);
  }
}

// The fields of a change and an access, and the diff, which is the one a
// dry run prints.
TEST(GrelmEntryEditJson, ChangeAccessAndDiffHoldWhatHappened) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, kFile));
  CliRun dry = run_cli({"--file", path, "--dry-run", "add", "web", "alice"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  CliRun run = run_cli({"--json", "--file", path, "add", "web", "alice"});
  ASSERT_EQ(run.status, 0) << run.err;
  JsonObjects objects(run.out);
  ASSERT_EQ(objects.types(), "access change summary") << run.out;
  EXPECT_EQ(objects.string(0, "user"), "alice");
  EXPECT_EQ(objects.string(0, "gained"), "web");
  EXPECT_EQ(objects.string(0, "lost"), "");
  EXPECT_EQ(objects.string(1, "file"), path);
  EXPECT_EQ(objects.string(1, "line"), "2");
  EXPECT_EQ(objects.string(1, "text"), "added \"alice\" to \"web\"");
  EXPECT_EQ(objects.string(2, "diff"), dry.out);
  // A user taken off, for the other side of the access object.
  CliRun removed = run_cli({"--json", "--file", path, "remove", "admins", "bob"});
  JsonObjects gone(removed.out);
  ASSERT_EQ(gone.types(), "access change summary") << removed.out;
  EXPECT_EQ(gone.string(0, "user"), "bob");
  EXPECT_EQ(gone.string(0, "gained"), "");
  EXPECT_EQ(gone.string(0, "lost"), "admins");
}

// One error object for each kind of refusal and fault, with its code,
// its text, and the group and closest names where there are; nothing
// else on either stream but the notes, and the file as it was.
TEST(GrelmEntryEditJson, EachRefusalHasItsCode) {
  const std::string four = "a:u\nb:u\nc:u\nd:u\ne:x\n";
  const std::string five = "a:u\nb:u\nc:u\nd:u\ne:u\nf:x\n";
  struct Case {
    const char* what;
    std::string file;  // "" for no file
    std::vector<std::string> words;
    int status;
    const char* code;
    const char* group;    // "<absent>" where the object has none
    const char* closest;  // likewise
  } cases[] = {
      {"a bad name", kFile, {"add", "admins", "da,ve"}, 1, "bad-name", "<absent>", "<absent>"},
      {"no line for the group", kFile, {"remove", "admisn", "bob"}, 1, "no-group", "admisn",
       "admins"},
      {"a fifth line", four, {"add", "e", "u"}, 1, "fifth-line", "e", "<absent>"},
      {"listed too often already", five, {"add", "f", "u"}, 1, "over-listed", "f", "<absent>"},
      {"more access", five, {"remove", "a", "u"}, 1, "more-access", "a", "<absent>"},
      {"rename onto a group", kFile, {"rename", "web", "admins"}, 1, "exists", "web",
       "<absent>"},
      {"a group's name taken for a user", kFile, {"remove", "--all", "admins"}, 1,
       "group-for-user", "admins", "<absent>"},
      {"no file", "", {"remove", "admins", "bob"}, 2, "missing-file", "<absent>", "<absent>"},
      {"import of a NUL byte", kFile, {"--yes", "import", "--from-htgroup", "@nul"}, 1,
       "bad-source", "<absent>", "<absent>"},
      {"no terminal to ask at", "web:carol \n", {"fix"}, 1, "not-written", "<absent>",
       "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    if (!c.file.empty()) {
      ASSERT_TRUE(put_file(path, c.file));
    }
    ASSERT_TRUE(put_file(dir / "nul", std::string("g: a\0b\n", 7)));
    std::vector<std::string> words = {"--json", "--file", path};
    for (const std::string& word : c.words) {
      words.push_back(word.starts_with('@') ? dir / word.substr(1) : word);
    }
    CliRun run = run_without_terminal(words);
    EXPECT_EQ(run.status, c.status) << run.out;
    JsonObjects objects(run.out);
    ASSERT_TRUE(objects.all_parsed()) << run.out;
    std::vector<size_t> errors = objects.of_type("error");
    ASSERT_EQ(errors.size(), 1u) << run.out;
    EXPECT_EQ(objects.string(errors[0], "code"), c.code);
    EXPECT_NE(objects.string(errors[0], "text"), "");
    EXPECT_EQ(objects.string(errors[0], "group"), c.group);
    EXPECT_EQ(objects.string(errors[0], "closest"), c.closest);
    for (size_t i = 0; i < objects.size(); ++i) {
      if (i != errors[0]) {
        EXPECT_NE(objects.string(i, "type"), "summary") << run.out;
      }
    }
    EXPECT_EQ(file_bytes(path), c.file.empty() ? "<missing>" : c.file);
  }
}

// The refusals that the file system around the file makes.
TEST(GrelmEntryEditJson, TheFileSystemsRefusalsHaveTheirCodes) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, kFile));
  ASSERT_EQ(link(path.c_str(), (dir / "other").c_str()), 0);
  CliRun linked = run_cli({"--json", "--file", path, "add", "web", "dave"});
  EXPECT_EQ(linked.status, 1);
  JsonObjects hard(linked.out);
  ASSERT_EQ(hard.types(), "error") << linked.out;
  EXPECT_EQ(hard.string(0, "code"), "hard-links");

  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CliRun odd = run_cli({"--json", "--file", fifo, "add", "web", "dave"});
  EXPECT_EQ(odd.status, 2);
  JsonObjects irregular(odd.out);
  ASSERT_EQ(irregular.types(), "error") << odd.out;
  EXPECT_EQ(irregular.string(0, "code"), "not-regular");

  std::string held = dir / "held";
  ASSERT_TRUE(put_file(held, kFile));
  LockHoldingChild holder(held);
  ASSERT_TRUE(holder.ready());
  CliRun waited = run_cli({"--json", "--wait", "0", "--file", held, "add", "web", "dave"});
  holder.release();
  EXPECT_EQ(waited.status, 2);
  JsonObjects timeout(waited.out);
  ASSERT_EQ(timeout.types(), "error") << waited.out;
  EXPECT_EQ(timeout.string(0, "code"), "lock-timeout");
  EXPECT_EQ(file_bytes(held), kFile);
}

// --diff after a real edit: the change lines, then the diff that the
// dry run printed, in the same run.
TEST(GrelmEntryEditJson, DiffFollowsTheEditMade) {
  struct Case {
    std::vector<std::string> words;
    const char* before;
  } cases[] = {
      {{"remove", "admins", "bob"}, kFile},
      {{"--yes", "fix"}, "admins: alice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, c.before));
    std::vector<std::string> dry_words = {"--file", path, "--dry-run"};
    dry_words.insert(dry_words.end(), c.words.begin(), c.words.end());
    CliRun dry = run_cli(dry_words);
    ASSERT_EQ(dry.status, 0) << dry.err;
    std::vector<std::string> words = {"--file", path, "--diff"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    CliRun run = run_cli(words);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.out.size(), dry.out.size());
    EXPECT_TRUE(run.out.ends_with(dry.out)) << run.out;
    EXPECT_NE(file_bytes(path), c.before);
  }
}

// --dry-run --exit-code: 4 where something would change, 0 where nothing
// would, and a refusal keeps its own status; nothing is written.
TEST(GrelmEntryEditJson, ExitCodeTellsWhetherADryRunWouldChange) {
  struct Case {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"add", "web", "dave"}, 4},      {{"add", "web", "carol"}, 0},
      {{"delete", "web"}, 4},           {{"remove", "nosuch", "bob"}, 1},
      {{"fix"}, 0},                     {{"--json", "rename", "web", "www"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, kFile));
    std::vector<std::string> words = {"--file", path, "--dry-run", "--exit-code"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run_cli(words).status, c.status);
    EXPECT_EQ(file_bytes(path), kFile);
  }
  CliRun alone = run_cli({"--exit-code", "add", "web", "dave"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--exit-code goes with --dry-run"), std::string::npos) << alone.err;
}

// --absent-ok: no line, or no file, is nothing to change, with the near
// spelling still told; a line that is there still goes; add does not take it.
TEST(GrelmEntryEditJson, AbsentOkTakesAbsentForDone) {
  struct Case {
    const char* what;
    bool file;
    std::vector<std::string> words;
    const char* out;
    const char* err;
    const char* after;
  } cases[] = {
      {"a group with a near spelling", true, {"remove", "admisn", "bob"},
       "nothing to change: no line for \"admisn\"\n",
       "grelm-entry: @: no group \"admisn\" in the file; did you mean \"admins\"?\n", kFile},
      {"a group with none", true, {"delete", "zzz"}, "nothing to change: no line for \"zzz\"\n",
       "", kFile},
      {"no file", false, {"remove", "--all", "bob"}, "nothing to change: there is no file\n", "",
       "<missing>"},
      {"a line that is there", true, {"delete", "web"}, "@:2: removed line \"web:carol\"\n", "",
       "admins:alice,bob\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    if (c.file) {
      ASSERT_TRUE(put_file(path, kFile));
    }
    std::vector<std::string> words = {"--file", path, "--absent-ok"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, with_path(c.out, path));
    EXPECT_EQ(run.err, with_path(c.err, path));
    EXPECT_EQ(file_bytes(path), c.after);
  }
  // As JSON, the hint is a note, and the run closes unchanged.
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, kFile));
  CliRun json = run_cli({"--json", "--file", path, "--absent-ok", "remove", "admisn", "bob"});
  EXPECT_EQ(json.status, 0);
  JsonObjects objects(json.out);
  EXPECT_EQ(objects.types(), "note note summary") << json.out;
  EXPECT_EQ(run_cli({"--file", path, "--absent-ok", "add", "web", "dave"}).status, 2);
}

// grelm-entry(1) names every code that the command gives.
TEST(GrelmEntryEditJson, TheManualPageListsEveryCode) {
  std::ifstream page(GRELM_SOURCE_DIR "/man/grelm-entry.1.in");
  ASSERT_TRUE(page.good());
  std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  for (const char* code : grelm_tool::error_code::kAll) {
    std::string entry = ".B ";
    for (const char* c = code; *c != '\0'; ++c) entry += *c == '-' ? "\\-" : std::string(1, *c);
    entry += "\n";
    EXPECT_NE(text.find(entry), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace grelm_test
