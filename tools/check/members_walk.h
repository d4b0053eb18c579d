// SPDX-License-Identifier: Apache-2.0
// The members that count for each of many groups, and the hints about
// those that do not, from two walks over the file that hold what is
// reported, not the file: the first finds the asked groups' lines and
// members, the second every line that lists one of those (the lookup's
// limit) and their near misses. One walk cannot do it in bounded memory:
// a line that lists a member may come before the group's lines that name
// it, so that walk would have to hold every name's lines.
#ifndef GRELM_TOOLS_CHECK_MEMBERS_WALK_H
#define GRELM_TOOLS_CHECK_MEMBERS_WALK_H

#include <string>
#include <vector>

#include "check/near_misses.h"

namespace grelm_tool {

struct CountedMembers {
  bool has_lines = false;            // whether some line names the group
  std::vector<std::string> members;  // that count, in file order
  std::vector<NearMiss> hints;       // members of its lines that do not, in line order
};

// For each of `groups`, in the same order: whether a line names it, the
// members whom the lookup gives it (in the order of their first listing),
// and the near_misses() of the names that nearly count, at the group's
// lines and, for a member past the lookup's limit, at the lines that
// list it. The two walks are taken again (as many times as the lookup
// reads a changing file) while the file changes between them. Where one
// of the groups has no line, `names` gets every group name of the file,
// as group_names() gives them (else it is left empty). Returns 0, or the
// errno of the fault that stopped the reading.
int walk_for_groups(const char* path, const std::vector<std::string>& groups,
                    std::vector<CountedMembers>* found, std::vector<std::string>* names);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_MEMBERS_WALK_H
