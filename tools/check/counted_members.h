// The members of a group that count: the users whom the lookup gives it,
// worked out over one reading of the file for `members` and `list`.
#ifndef GRELM_TOOLS_CHECK_COUNTED_MEMBERS_H
#define GRELM_TOOLS_CHECK_COUNTED_MEMBERS_H

#include <string>
#include <vector>

#include "check/near_misses.h"
#include "read/stored_lines.h"

namespace grelm_tool {

struct CountedMembers {
  bool has_lines = false;            // whether some line names the group
  std::vector<std::string> members;  // that count, in file order
  std::vector<NearMiss> hints;       // members of its lines that do not, in line order
};

// For each of `groups`, in the same order. The hints are worked out only
// `with_hints`, since they cost a walk over the file for each such member.
std::vector<CountedMembers> counted_members(const StoredLines& file,
                                            const std::vector<std::string>& groups,
                                            bool with_hints);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_COUNTED_MEMBERS_H
