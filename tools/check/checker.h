// SPDX-License-Identifier: Apache-2.0
// The diagnosis of a group file: every line whose effect differs from how
// it looks, and whether the web server's user can read it.
#ifndef GRELM_TOOLS_CHECK_CHECKER_H
#define GRELM_TOOLS_CHECK_CHECKER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace grelm_tool {

struct Finding {
  size_t line;  // 0: the file as a whole (who can read it), not one line
  bool warning;  // false: a note, a harmless oddity
  std::string text;
};

struct CheckReport {
  int error = 0;  // errno when the file could not be read
  size_t lines = 0;
  std::vector<Finding> findings;  // in line order
};

// The findings of the file's lines.
CheckReport check_group_file(const char* path);

// And, unless `reader` is null, whether the user named `reader` (the web
// server's) can read the file at `path`. With `whole_lists`, a finding that names many lines (a group on many
// lines, a user listed by more than the lookup's limit) names them all,
// not the first few.
CheckReport check_group_file(const char* path, const char* reader, bool whole_lists);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_CHECKER_H
