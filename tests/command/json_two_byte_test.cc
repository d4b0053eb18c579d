// SPDX-License-Identifier: Apache-2.0
// --json over every two-byte UTF-8 sequence and the bytes around them:
// each name read back with json-glib is the name in the file, the C1
// controls (U+0080..U+009F) never stand raw in the output, and a lead
// that starts no character (0xc0, 0xc1, or one cut off) gives the
// replacement character and the name's bytes in hex.
#include <glib.h>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace grelm_test {
namespace {

std::string hex_of(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// The strings of the array `key` of the JSON object on `line`; `ok` false
// where the line is no such object.
std::vector<std::string> strings_of(const std::string& line, const char* key, bool* ok) {
  std::vector<std::string> out;
  *ok = false;
  JsonParser* parser = json_parser_new();
  if (json_parser_load_from_data(parser, line.data(), static_cast<gssize>(line.size()), nullptr)) {
    JsonNode* root = json_parser_get_root(parser);
    if (JSON_NODE_HOLDS_OBJECT(root)) {
      JsonObject* object = json_node_get_object(root);
      *ok = true;
      if (json_object_has_member(object, key)) {
        JsonArray* array = json_object_get_array_member(object, key);
        for (guint i = 0; array != nullptr && i < json_array_get_length(array); ++i) {
          out.push_back(json_array_get_string_element(array, i));
        }
      }
    }
  }
  g_object_unref(parser);
  return out;
}

// Whether `text` holds a C1 control's bytes.
bool has_raw_c1(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (static_cast<unsigned char>(text[i]) == 0xc2 && next >= 0x80 && next <= 0x9f) return true;
  }
  return false;
}

std::string members_line(const std::vector<std::string>& names) {
  std::string line = "g:";
  for (size_t i = 0; i < names.size(); ++i) line += (i ? "," : "") + names[i];
  return line + "\n";
}

TEST(GrelmEntryJson, EveryTwoByteSequenceComesBackAsItIs) {
  std::vector<std::string> names;
  for (int lead = 0xc2; lead <= 0xdf; ++lead) {
    for (int next = 0x80; next <= 0xbf; ++next) {
      std::string pair = {static_cast<char>(lead), static_cast<char>(next)};
      // Inside a name, at its end, and twice over.
      names.push_back("a" + pair + "b");
      if (next % 16 == 0) {
        names.push_back("a" + pair);
        names.push_back(pair + pair);
      }
    }
  }
  // Each C1 control at each place in the name.
  for (int next = 0x80; next <= 0x9f; ++next) {
    std::string c1 = {'\xc2', static_cast<char>(next)};
    names.push_back(c1 + "x");
    names.push_back("x" + c1);
    names.push_back("\xd0\x96" + c1 + "\xd0\x96");
  }
  TempFile file(members_line(names));
  CliRun run = run_cli({"members", "--json", "--file", file.path(), "g"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(has_raw_c1(run.out));
  EXPECT_TRUE(g_utf8_validate(run.out.data(), static_cast<gssize>(run.out.size()), nullptr));
  bool ok = false;
  std::vector<std::string> got = strings_of(run.out, "members", &ok);
  ASSERT_TRUE(ok) << run.out.substr(0, 200);
  EXPECT_EQ(got, names);
  // Every other character stands as it is; a C1 control as \u00HH.
  for (const std::string& name : names) {
    std::string json;
    for (size_t i = 0; i < name.size(); ++i) {
      auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
      if (static_cast<unsigned char>(name[i]) == 0xc2 && next >= 0x80 && next <= 0x9f) {
        json += "\\u00" + hex_of(std::string(1, static_cast<char>(next)));
        ++i;
      } else {
        json += name[i];
      }
    }
    EXPECT_NE(run.out.find("\"" + json + "\""), std::string::npos) << hex_of(name);
  }
  EXPECT_EQ(run.out.find("members_hex"), std::string::npos);
}

TEST(GrelmEntryJson, ALeadThatStartsNoCharacterIsReplacedAndGivenInHex) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"a\xc0\x80z", "a\xef\xbf\xbd\xef\xbf\xbdz"},
      {"a\xc1\xbfz", "a\xef\xbf\xbd\xef\xbf\xbdz"},
      {"a\xc2", "a\xef\xbf\xbd"},
      {"a\xdfz", "a\xef\xbf\xbdz"},
      {"a\xc2\xc2\x85", "a\xef\xbf\xbd\xc2\x85"},
      {"\x85\xc2\x80", "\xef\xbf\xbd\xc2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex_of(c.name));
    TempFile file(members_line({"ok", c.name}));
    CliRun run = run_cli({"members", "--json", "--file", file.path(), "g"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(has_raw_c1(run.out)) << run.out;
    bool ok = false;
    EXPECT_EQ(strings_of(run.out, "members", &ok), (std::vector<std::string>{"ok", c.shown}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(strings_of(run.out, "members_hex", &ok),
              (std::vector<std::string>{hex_of("ok"), hex_of(c.name)}));
  }
}

}  // namespace
}  // namespace grelm_test
