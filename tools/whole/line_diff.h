// SPDX-License-Identifier: Apache-2.0
// `--dry-run` of a command that writes a whole new file: a unified diff of
// the old lines and the new, which patch(1) can apply, each line shown
// byte for byte as diff(1) shows it.
#ifndef GRELM_TOOLS_WHOLE_LINE_DIFF_H
#define GRELM_TOOLS_WHOLE_LINE_DIFF_H

#include <cstdio>
#include <vector>

#include "whole/file_lines.h"

namespace grelm_tool {

// How the new lines follow from the old: each step keeps an old line as
// the next new one, drops it, or puts a new line in.
struct DiffStep {
  enum class Kind { kKeep, kDrop, kInsert } kind;
  size_t old_line, new_line;  // indexes; the one that a step lacks unused
};

// The steps of the common lines at both ends kept and every line between
// them dropped and put in anew: for files that share no other structure.
std::vector<DiffStep> ends_kept(const std::vector<TextLine>& old_lines,
                                const std::vector<TextLine>& new_lines);

// The diff, headed "--- OLD_NAME" and "+++ NEW_NAME", with three lines of
// context around each change; nothing when no step changes a line.
void write_line_diff(const std::vector<TextLine>& old_lines, const std::vector<TextLine>& new_lines,
                     const std::vector<DiffStep>& steps, const char* old_name, const char* new_name,
                     FILE* out);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_LINE_DIFF_H
