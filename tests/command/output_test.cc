// SPDX-License-Identifier: Apache-2.0
// What the reading commands print for a script: --json read back with
// json-glib, field by field; and the human listings of members and list.
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "text/escape.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// A parsed value in a short form to compare: {key=value ...}, [a,b],
// strings as their bytes, numbers as digits.
std::string describe(JsonNode* node) {
  switch (json_node_get_node_type(node)) {
    case JSON_NODE_OBJECT: {
      std::string out = "{";
      JsonObjectIter iter;
      const gchar* key;
      JsonNode* value;
      json_object_iter_init_ordered(&iter, json_node_get_object(node));
      while (json_object_iter_next_ordered(&iter, &key, &value)) {
        out += (out.size() > 1 ? " " : "") + std::string(key) + "=" + describe(value);
      }
      return out + "}";
    }
    case JSON_NODE_ARRAY: {
      std::string out = "[";
      JsonArray* array = json_node_get_array(node);
      for (guint i = 0; i < json_array_get_length(array); ++i) {
        out += (i ? "," : "") + describe(json_array_get_element(array, i));
      }
      return out + "]";
    }
    case JSON_NODE_VALUE:
      if (json_node_get_value_type(node) == G_TYPE_STRING) return json_node_get_string(node);
      return std::to_string(json_node_get_int(node));
    case JSON_NODE_NULL: return "null";
  }
  return "?";
}

// Whether `out` holds no control byte that a terminal acts on but the
// line feeds: JSON escapes them in strings.
bool terminal_safe(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    auto next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
    bool c1 = byte == 0xc2 && next >= 0x80 && next < 0xa0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f || c1) return false;
  }
  return true;
}

// Each line of `out` parsed on its own, described, one per line; a line
// that is not one JSON object, in UTF-8, says so.
std::string parsed_lines(const std::string& out) {
  std::string described;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) return described + "(no line feed at the end)\n";
    std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
      described += "(not UTF-8) " + grelm_tool::escaped(line) + "\n";
      continue;
    }
    JsonParser* parser = json_parser_new();
    GError* error = nullptr;
    if (!json_parser_load_from_data(parser, line.data(), static_cast<gssize>(line.size()),
                                    &error)) {
      described += "(not JSON) " + std::string(error->message) + "\n";
      g_error_free(error);
    } else {
      JsonNode* root = json_parser_get_root(parser);
      if (json_node_get_node_type(root) != JSON_NODE_OBJECT) described += "(not an object) ";
      described += describe(root) + "\n";
    }
    g_object_unref(parser);
  }
  return described;
}

struct JsonCase {
  std::string file;
  std::vector<std::string> words;  // after the command's name and --json --file PATH
  std::string objects;             // described, one a line; "@" for the path
  int status;
  std::string err = "";
};

const JsonCase kJsonCases[] = {
    {"admins:alice\nstaff:alice, carol\n",
     {"groups", "alice", "carol"},
     "{type=answer user=alice groups=[admins,staff]}\n"
     "{type=answer user=carol groups=[] reason=not listed}\n"
     "{type=note file=@ line=2 level=note text=member \" carol\" is not \"carol\": it starts "
     "with a blank, which is part of the name}\n",
     1},
    // A name that is not UTF-8 keeps its bytes in hex beside a readable
    // form; valid UTF-8 and a control byte go in as they are.
    {"w\xff" "b:a\n\x1b[1m:a\nw\xc3\xa9" "b:a\n\xc2\x9b" "1m:a\n",
     {"groups", "a", "w\xfe"},
     "{type=answer user=a groups=[w\xef\xbf\xbd" "b,\x1b[1m,w\xc3\xa9" "b,\xc2\x9b" "1m] "
     "groups_hex=[77ff62,1b5b316d,77c3a962,c29b316d]}\n"
     "{type=answer user=w\xef\xbf\xbd user_hex=77fe groups=[] reason=not listed}\n",
     1},
    {"web:b,a\nw\xff" "b:c\ngone:\nweb:a,d\r\n",
     {"members", "web", "w\xff" "b", "gone", "nosuch"},
     "{type=members group=web members=[b,a]}\n"
     "{type=note file=@ line=4 level=note text=member \"d\\r\" is not \"d\": it ends in the "
     "line's carriage return (saved with CRLF line ends?)}\n"
     "{type=members group=w\xef\xbf\xbd" "b group_hex=77ff62 members=[c]}\n"
     "{type=members group=gone members=[]}\n",
     1, "grelm-entry: @: no group \"nosuch\" in the file\n"},
    // Only the members that count: u is on more lines than the lookup
    // takes; a NUL byte comes out in hex.
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u,v\nempty:\n\x01:a,b\nnul\0:x\ng1:w\n"s,
     {"list"},
     "{type=group group=g1 members=1}\n{type=group group=g2 members=0}\n"
     "{type=group group=g3 members=0}\n{type=group group=g4 members=0}\n"
     "{type=group group=g5 members=1}\n{type=group group=empty members=0}\n"
     "{type=group group=\x01 members=2}\n"
     "{type=group group=nul\xef\xbf\xbd group_hex=6e756c00 members=0}\n",
     0},
    {"", {"list"}, "", 0},
    {"g:a, b\n \xff:c\r\n",
     {"check", "--reader", "root"},
     "{type=finding file=@ line=1 level=warning text=member \" b\" starts with a blank, which "
     "is part of the name: it never matches \"b\"}\n"
     "{type=finding file=@ line=2 level=warning text=the line ends in a carriage return (saved "
     "with CRLF line ends?), which stays part of the last member \"c\\r\": it never matches "
     "\"c\"}\n"
     "{type=finding file=@ line=2 level=warning text=group name \" \\xff\" starts with a blank, "
     "which is part of the name (not \"\\xff\")}\n"
     "{type=summary file=@ lines=2 warnings=3 notes=0}\n",
     1},
    {"g:a\n", {"check", "--reader", "root"}, "{type=summary file=@ lines=1 warnings=0 notes=0}\n",
     0},
};

TEST(GrelmEntryJson, OneObjectPerAnswerAndDiagnosticReadBack) {
  for (const JsonCase& c : kJsonCases) {
    TempFile file(c.file);
    std::vector<std::string> words = {c.words[0], "--json", "--file", file.path()};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    SCOPED_TRACE("file " + grelm_tool::escaped(c.file) + ", command " + c.words[0]);
    CliRun run = run_cli(words);
    EXPECT_EQ(parsed_lines(run.out), with_path(c.objects, file.path())) << run.out;
    EXPECT_TRUE(terminal_safe(run.out)) << grelm_tool::escaped(run.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, with_path(c.err, file.path()));
  }
  // Errors stay messages on standard error.
  CliRun missing = run_cli({"list", "--json", "--file", "/nonexistent/group_auth"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "grelm-entry: /nonexistent/group_auth: No such file or directory\n");
}

// Each object's "type", or "(none)" where it has none or it is not the
// first field, one a line.
std::string types_of(const std::string& out) {
  std::string types;
  size_t pos = 0;
  for (size_t end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1) {
    JsonParser* parser = json_parser_new();
    std::string type = "(none)";
    if (json_parser_load_from_data(parser, out.data() + pos, static_cast<gssize>(end - pos),
                                   nullptr) &&
        JSON_NODE_HOLDS_OBJECT(json_parser_get_root(parser))) {
      JsonObjectIter iter;
      const char* key;
      JsonNode* value;
      json_object_iter_init_ordered(&iter, json_node_get_object(json_parser_get_root(parser)));
      if (json_object_iter_next_ordered(&iter, &key, &value) && strcmp(key, "type") == 0 &&
          JSON_NODE_HOLDS_VALUE(value) && json_node_get_value_type(value) == G_TYPE_STRING) {
        type = json_node_get_string(value);
      }
    }
    g_object_unref(parser);
    types += type + "\n";
  }
  return types;
}

// Every object of every reading command says first what it is, from the
// command's own short list; the file gives each of them at least once.
TEST(GrelmEntryJson, EveryObjectOfEveryReadingCommandHasAKnownType) {
  struct Row {
    std::vector<std::string> words;  // after the command's name and --json --file PATH
    std::set<std::string> types;
  };
  const Row rows[] = {
      {{"groups", "alice", "carol", "nobody"}, {"answer", "note"}},
      {{"members", "web", "staff"}, {"members", "note"}},
      {{"list"}, {"group"}},
      {{"check", "--content-only"}, {"finding", "summary"}},
      {{"check", "--content-only", "--verbose"}, {"finding", "summary"}},
  };
  TempFile file("web:alice,bob\r\nstaff:alice, carol\n#old:dave\nweb:carol\n");
  for (const Row& r : rows) {
    std::vector<std::string> words = {r.words[0], "--json", "--file", file.path()};
    words.insert(words.end(), r.words.begin() + 1, r.words.end());
    SCOPED_TRACE(r.words[0]);
    CliRun run = run_cli(words);
    std::set<std::string> seen;
    std::string types = types_of(run.out);
    for (size_t pos = 0, end; (end = types.find('\n', pos)) != std::string::npos; pos = end + 1) {
      std::string type = types.substr(pos, end - pos);
      EXPECT_EQ(r.types.count(type), 1u) << type << " in\n" << run.out;
      seen.insert(type);
    }
    EXPECT_EQ(seen, r.types) << run.out;
  }
}

struct ListingCase {
  std::string file;
  std::vector<std::string> words;  // after the command's name and --file PATH
  std::string out;
  int status;
  std::string err = "";
};

// Group names are quoted as in every listing; a group with no line is
// named as such, with the closest that the file has.
const ListingCase kListingCases[] = {
    {"admins:a\nstaff:b\n", {"members", "admisn", "admins"}, "admins: a\n", 1,
     "grelm-entry: @: no group \"admisn\" in the file; did you mean \"admins\"?\n"},
    {" x :a\n(none):b\n:c\nempty:\n", {"members", " x ", "(none)", "", "empty"},
     "\" x \": a\n\"(none)\": b\n\"\": c\nempty: (none)\n", 1},
    {"", {"members", "g"}, "", 1, "grelm-entry: @: no group \"g\" in the file\n"},
    {"web:a,b\n x :c\nweb:c\nempty:\n(none):a, b\nnotes\nw\xc3\xa9" "b:a\n",
     {"list"},
     "web: 3 members\n\" x \": 1 member\nempty: 0 members\n\"(none)\": 1 member\nw\xc3\xa9" "b: 1 "
     "member\n",
     0},
};

TEST(GrelmEntryListings, MembersAndList) {
  for (const ListingCase& c : kListingCases) {
    TempFile file(c.file);
    std::vector<std::string> words = {c.words[0], "--file", file.path()};
    words.insert(words.end(), c.words.begin() + 1, c.words.end());
    SCOPED_TRACE("file " + grelm_tool::escaped(c.file) + ", command " + c.words[0]);
    CliRun run = run_cli(words);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, with_path(c.err, file.path()));
  }
  CliRun extra = run_cli({"list", "g"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("list takes no GROUP"), std::string::npos) << extra.err;
  CliRun json_elsewhere = run_cli({"add", "--json", "g", "u"});
  EXPECT_EQ(json_elsewhere.status, 2);
}

}  // namespace
}  // namespace grelm_test
