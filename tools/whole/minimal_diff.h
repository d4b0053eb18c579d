// SPDX-License-Identifier: Apache-2.0
// The shortest way from the old lines to the new: a line that both files
// hold in the same order is kept, never shown as dropped and put back.
#ifndef GRELM_TOOLS_WHOLE_MINIMAL_DIFF_H
#define GRELM_TOOLS_WHOLE_MINIMAL_DIFF_H

#include <vector>

#include "whole/file_lines.h"
#include "whole/line_diff.h"

namespace grelm_tool {

// The steps of a longest common subsequence of the two files' lines, in
// memory that grows with the lines, not with their product. Lines that
// only one side holds are set aside first, so files that share little
// cost little; beyond a bound of work on what remains, the rest of a
// stretch is shown as dropped and put in anew rather than searched on.
std::vector<DiffStep> minimal_steps(const std::vector<TextLine>& old_lines,
                                    const std::vector<TextLine>& new_lines);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_MINIMAL_DIFF_H
