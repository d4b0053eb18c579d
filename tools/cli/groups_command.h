// SPDX-License-Identifier: Apache-2.0
// `grelm-entry groups`: the groups that the lookup gives each user, and
// why a user gets none where that can be known.
#ifndef GRELM_TOOLS_CLI_GROUPS_COMMAND_H
#define GRELM_TOOLS_CLI_GROUPS_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

namespace grelm_tool {

// One line per user on `out`, USER: GROUP GROUP ... or USER: (none), then
// on `err` the lines that nearly list the user, as PATH:LINE: note: TEXT.
// With `json`, one object per user, {"user":NAME,"groups":[GROUP,...]}
// with "reason" where a user gets none and why is known, and the hints as
// objects too, all on `out`. With `path` null the answer comes from the
// library's own lookup at its fixed path. Returns the exit status: 0 when
// every user is in a group, 1 otherwise, 2 when the file cannot be read
// (the message then goes to `err`).
int groups_command(const char* path, const std::vector<std::string>& users, bool json,
                   FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_GROUPS_COMMAND_H
