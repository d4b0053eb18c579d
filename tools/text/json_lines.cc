// SPDX-License-Identifier: Apache-2.0
#include "text/json_lines.h"

#include <json-glib/json-glib.h>

#include <cstdio>

#include "text/escape.h"

namespace grelm_tool {
namespace {

// Whether `bytes` can be a JSON string as they are. A NUL cannot: the
// builder takes C strings.
bool is_json_safe(std::string_view bytes) {
  // Each pass steps over one whole UTF-8 sequence, so a continuation byte is judged with its lead
  // byte and never alone. Empty input passes.
  for (size_t i = 0; i < bytes.size();) {
    size_t length = utf8_sequence_length(bytes.substr(i));
    if (length == 0 || bytes[i] == '\0') return false;
    i += length;
  }
  return true;
}

// Applies the same two tests as is_json_safe(), so this differs from `bytes` exactly where that
// function says no. A U+FFFD already in the name is valid UTF-8 and stays, and no _hex field is
// then written for its sake.
std::string readable(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t length = utf8_sequence_length(bytes.substr(i));
    if (length == 0 || bytes[i] == '\0') {
      out += "\xef\xbf\xbd";  // U+FFFD
      // Moves on one byte, not a whole broken sequence: 0xe2 0x82 before an "a" gives two U+FFFD
      // and then the "a".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // Without the cast, a byte from 0x80 up could be negative as a char and index before kDigits.
    // With it, 0xc3 gives "c3".
    auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

// The generator escapes C0 controls and DEL but writes the C1 controls
// (U+0080..U+009F) as they are, which a terminal showing the output may
// act on. Their two bytes can only stand inside a string, where \u00HH
// means the same.
std::string without_c1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // At the last byte there is no next one. The 0 put in its place fails the range test below, so
    // that byte is copied as it is.
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (static_cast<unsigned char>(text[i]) == 0xc2 && next >= 0x80 && next <= 0x9f) {
      char escape[7];
      snprintf(escape, sizeof escape, "\\u%04x", next);
      out += escape;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The object opened here stays open while the calls add members, and print() closes it.
JsonLine::JsonLine() : builder_(json_builder_new()) { json_builder_begin_object(builder_); }

JsonLine::~JsonLine() { g_object_unref(builder_); }

JsonLine& JsonLine::string(const char* key, std::string_view bytes) {
  json_builder_set_member_name(builder_, key);
  json_builder_add_string_value(builder_, readable(bytes).c_str());
  if (!is_json_safe(bytes)) {
    // The second field appears only when the first lost something: key "name" with the bytes "a",
    // 0xff gives "name" with U+FFFD after the "a", and "name_hex" as "61ff".
    json_builder_set_member_name(builder_, (std::string(key) + "_hex").c_str());
    json_builder_add_string_value(builder_, hex(bytes).c_str());
  }
  return *this;
}

JsonLine& JsonLine::strings(const char* key, const std::vector<std::string>& list) {
  bool safe = true;
  json_builder_set_member_name(builder_, key);
  json_builder_begin_array(builder_);
  for (const std::string& bytes : list) {
    json_builder_add_string_value(builder_, readable(bytes).c_str());
    safe = safe && is_json_safe(bytes);
  }
  json_builder_end_array(builder_);
  if (!safe) {
    json_builder_set_member_name(builder_, (std::string(key) + "_hex").c_str());
    json_builder_begin_array(builder_);
    // One unsafe name puts the whole list in hex, the safe names too, so that both arrays match by
    // index: "ab" and 0xff give "6162" and "ff".
    for (const std::string& bytes : list) {
      json_builder_add_string_value(builder_, hex(bytes).c_str());
    }
    json_builder_end_array(builder_);
  }
  return *this;
}

JsonLine& JsonLine::number(const char* key, int64_t value) {
  json_builder_set_member_name(builder_, key);
  json_builder_add_int_value(builder_, value);
  return *this;
}

JsonLine& JsonLine::boolean(const char* key, bool value) {
  json_builder_set_member_name(builder_, key);
  json_builder_add_boolean_value(builder_, value);
  return *this;
}

JsonLine& JsonLine::null(const char* key) {
  json_builder_set_member_name(builder_, key);
  json_builder_add_null_value(builder_);
  return *this;
}

// Call this last and once: it closes the object that the constructor opened.
void JsonLine::print(FILE* out) {
  json_builder_end_object(builder_);
  JsonNode* root = json_builder_get_root(builder_);
  JsonGenerator* generator = json_generator_new();
  json_generator_set_root(generator, root);
  gchar* text = json_generator_to_data(generator, nullptr);
  // The generator is left at its default of no pretty printing, and it escapes line feeds inside
  // strings, so the one written here is the only one in the output.
  fprintf(out, "%s\n", without_c1(text).c_str());
  g_free(text);
  g_object_unref(generator);
  json_node_unref(root);
}

void print_json_diagnostic(FILE* out, const char* type, std::string_view file, size_t line,
                           const char* level, std::string_view text) {
  JsonLine object;
  object.string("type", type).string("file", file);
  // A finding about the file as a whole has no line.
  if (line != 0) object.number("line", static_cast<int64_t>(line));
  object.string("level", level).string("text", text).print(out);
}

}  // namespace grelm_tool
