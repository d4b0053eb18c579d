// SPDX-License-Identifier: Apache-2.0
// `grelm-entry members`: the users whom the lookup gives a group, and the
// members of its lines that the lookup does not count.
#ifndef GRELM_TOOLS_CLI_MEMBERS_COMMAND_H
#define GRELM_TOOLS_CLI_MEMBERS_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

namespace grelm_tool {

// For each group, GROUP: USER USER ... (or "(none)") in file order on
// `out`, then on `err` the hints of `groups` for the members that do not
// count, as PATH:LINE: note: TEXT. With `json`, one object per group,
// {"group":NAME,"members":[USER,...]}, and the hints as objects too, all
// on `out`. A group with no line in the file is named on `err`, with the
// closest that the file has. The file is read once. Returns the exit
// status: 0 when every group has a member, 1 otherwise, 2 when the file
// cannot be read.
int members_command(const char* path, const std::vector<std::string>& groups, bool json,
                    FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MEMBERS_COMMAND_H
