// SPDX-License-Identifier: Apache-2.0
// Every group of the file with the number of its members that count,
// from one walk that keeps a count per user and per group, not the lines:
// what `list` prints, in memory that grows with the names, not the file.
#ifndef GRELM_TOOLS_CHECK_GROUP_COUNTS_H
#define GRELM_TOOLS_CHECK_GROUP_COUNTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace grelm_tool {

struct GroupCount {
  std::string group;
  size_t members;  // those that `members GROUP` lists
};

// In the order of each group's first line. Returns 0, or the errno of the
// fault that stopped the reading.
int count_group_members(const char* path, std::vector<GroupCount>* groups);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_GROUP_COUNTS_H
