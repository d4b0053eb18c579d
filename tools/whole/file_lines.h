// SPDX-License-Identifier: Apache-2.0
// A file's bytes cut at its line feeds, for the commands that build a
// whole new file line by line and show it as a diff.
#ifndef GRELM_TOOLS_WHOLE_FILE_LINES_H
#define GRELM_TOOLS_WHOLE_FILE_LINES_H

#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

struct TextLine {
  std::string_view text;   // without its line feed
  bool ends_in_line_feed;  // false only for a last line without one
  bool operator==(const TextLine&) const = default;
};

// The lines of `file`, which they point into; none for an empty file.
std::vector<TextLine> text_lines(std::string_view file);

// The whole file open at `fd`, read from its start. Returns 0, or the
// errno of the read that failed.
int read_whole(int fd, std::string* bytes);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_FILE_LINES_H
