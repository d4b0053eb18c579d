// SPDX-License-Identifier: Apache-2.0
#include "text/unified_diff.h"

#include <unistd.h>

#include <string>

#include "text/escape.h"

namespace grelm_tool {
namespace {

std::string range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

// A diff for patch(1), to a file or a pipe, is the files' bytes; one
// shown at a terminal is escaped as the answers are, so that no byte of
// the file drives it.
bool at_terminal(FILE* out) { return isatty(fileno(out)) == 1; }

}  // namespace

void write_diff_names(FILE* out, const char* old_name, const char* new_name) {
  if (at_terminal(out)) {
    fprintf(out, "--- %s\n+++ %s\n", escaped(old_name).c_str(), escaped(new_name).c_str());
  } else {
    fprintf(out, "--- %s\n+++ %s\n", old_name, new_name);
  }
}

void write_hunk_header(FILE* out, size_t old_start, size_t old_count, size_t new_start,
                       size_t new_count) {
  fprintf(out, "@@ -%s +%s @@\n", range(old_start, old_count).c_str(),
          range(new_start, new_count).c_str());
}

void write_diff_line(FILE* out, char mark, std::string_view text, bool ends_in_line_feed) {
  fputc(mark, out);
  if (at_terminal(out)) {
    std::string shown = escaped(text);
    fwrite(shown.data(), 1, shown.size(), out);
  } else {
    fwrite(text.data(), 1, text.size(), out);
  }
  fputs(ends_in_line_feed ? "\n" : "\n\\ No newline at end of file\n", out);
}

}  // namespace grelm_tool
