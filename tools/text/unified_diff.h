// SPDX-License-Identifier: Apache-2.0
// The pieces of a unified diff, written as diff -u writes them and as
// patch(1) reads them, for the commands' dry runs: byte for byte to a file
// or a pipe, and escaped as names are (escaped()) at a terminal, where a
// byte of the file must not drive what shows it.
#ifndef GRELM_TOOLS_TEXT_UNIFIED_DIFF_H
#define GRELM_TOOLS_TEXT_UNIFIED_DIFF_H

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace grelm_tool {

// The lines of context around a change.
inline constexpr size_t kDiffContext = 3;

// "--- OLD" and "+++ NEW".
void write_diff_names(FILE* out, const char* old_name, const char* new_name);

// "@@ -OLD +NEW @@" for a hunk whose lines start at `old_start` and
// `new_start` (counted from 1) on each side; a side with no line is
// placed after the line before it.
void write_hunk_header(FILE* out, size_t old_start, size_t old_count, size_t new_start,
                       size_t new_count);

// A line of a hunk, marked ' ', '-' or '+', with the marker of a last
// line that has no line feed.
void write_diff_line(FILE* out, char mark, std::string_view text, bool ends_in_line_feed);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_UNIFIED_DIFF_H
