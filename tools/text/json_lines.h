// SPDX-License-Identifier: Apache-2.0
// JSON Lines for --json: one object a line, made by json-glib. A JSON
// string must be UTF-8 and the group file's names need not be, so a name
// that is not (or that holds a NUL byte) goes in lossless beside its
// readable form: its string has U+FFFD for each byte that is not UTF-8,
// and a field KEY_hex holds its bytes in hex (for a list of names, a list
// of the same length with each name's bytes).
#ifndef GRELM_TOOLS_TEXT_JSON_LINES_H
#define GRELM_TOOLS_TEXT_JSON_LINES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

typedef struct _JsonBuilder JsonBuilder;

namespace grelm_tool {

class JsonLine {
 public:
  JsonLine();
  ~JsonLine();
  JsonLine(const JsonLine&) = delete;
  JsonLine& operator=(const JsonLine&) = delete;

  JsonLine& string(const char* key, std::string_view bytes);
  JsonLine& strings(const char* key, const std::vector<std::string>& list);
  JsonLine& number(const char* key, int64_t value);
  JsonLine& boolean(const char* key, bool value);
  JsonLine& null(const char* key);

  // The object on `out` as one line; the object is done with.
  void print(FILE* out);

 private:
  JsonBuilder* builder_;
};

// A diagnostic as its own object, in the form that check's findings and
// the hints of groups and members share:
// {"type":TYPE,"file":PATH,"line":N,"level":"note"|"warning","text":TEXT},
// without "line" for a finding about the whole file (`line` 0).
void print_json_diagnostic(FILE* out, const char* type, std::string_view file, size_t line,
                           const char* level, std::string_view text);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_JSON_LINES_H
