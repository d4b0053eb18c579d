// SPDX-License-Identifier: Apache-2.0
// The names nearest to one that was mistyped, for "no group "admisn";
// did you mean "admins"?".
#ifndef GRELM_TOOLS_TEXT_CLOSEST_H
#define GRELM_TOOLS_TEXT_CLOSEST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

// Edits between `a` and `b`: a byte inserted, deleted or replaced, or two
// neighbours swapped, each one edit, as a typist slips.
size_t edit_distance(std::string_view a, std::string_view b);

// Of `names` (each once, in the order given), those at the least edit
// distance from `wanted` and near enough to be a slip of the hand (at most
// a third of the longer name's length, at least one edit allowed), at
// most `most` of them. Empty when none is near.
std::vector<std::string> closest_names(std::string_view wanted,
                                       const std::vector<std::string>& names, size_t most = 3);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_CLOSEST_H
