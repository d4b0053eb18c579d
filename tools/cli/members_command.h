// `grelm-entry members`: the users whom the lookup gives a group, and the
// members of its lines that the lookup does not count.
#ifndef GRELM_TOOLS_CLI_MEMBERS_COMMAND_H
#define GRELM_TOOLS_CLI_MEMBERS_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

namespace grelm_tool {

// For each group, GROUP: USER USER ... (or "(none)") in file order, then
// the hints of `groups` for the members that do not count, as
// PATH:LINE: note: TEXT. Returns the exit status: 0 when every group has a
// member, 1 otherwise, 2 when the file cannot be read.
int members_command(const char* path, const std::vector<std::string>& groups, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MEMBERS_COMMAND_H
