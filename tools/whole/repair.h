// SPDX-License-Identifier: Apache-2.0
// `grelm-entry fix`: the repairs whose intent is plain, line by line, with
// every other byte kept: a line end's carriage returns, blanks around a
// group or member name, empty members (stray commas), blanks between
// members where commas belong, and lines without a colon, dropped. Lines
// whose repair the lookup would read otherwise than meant are left as
// they are, with a note saying why.
#ifndef GRELM_TOOLS_WHOLE_REPAIR_H
#define GRELM_TOOLS_WHOLE_REPAIR_H

#include <string>
#include <string_view>
#include <vector>

#include "whole/line_diff.h"

namespace grelm_tool {

struct RepairNote {
  size_t line;  // of the old file, from 1
  std::string text;
};

struct Repaired {
  std::string file;
  std::vector<DiffStep> steps;  // from the old file's lines to the new one's
  std::vector<RepairNote> notes;
};

Repaired repair_file(std::string_view file);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_REPAIR_H
