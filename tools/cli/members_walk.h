// The members that count for each of many groups, and the hints about
// those that do not, from one walk over the file that holds what is
// reported and a count per name, not the file: one walk keeps the asked
// groups' lines and, for every name, the lines that list it (few for a
// name under the lookup's limit), from which the hints follow.
#ifndef GRELM_TOOLS_CLI_MEMBERS_WALK_H
#define GRELM_TOOLS_CLI_MEMBERS_WALK_H

#include <string>
#include <vector>

#include "cli/counted_members.h"

namespace grelm_tool {

// For each of `groups`, in the same order, what counted_members() with
// hints gives over the same file, from one reading of it; and where one
// of them has no line, into `names` every group name of the file, as
// group_names() gives them (else `names` is left empty). Returns 0, or
// the errno of the fault that stopped the reading.
int walk_for_groups(const char* path, const std::vector<std::string>& groups,
                    std::vector<CountedMembers>* found, std::vector<std::string>* names);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MEMBERS_WALK_H
