// SPDX-License-Identifier: Apache-2.0
// `grelm-entry list`: the groups of the file, with how many members count.
#ifndef GRELM_TOOLS_CLI_LIST_COMMAND_H
#define GRELM_TOOLS_CLI_LIST_COMMAND_H

#include <cstdio>

namespace grelm_tool {

// Every group that a line names, in the order of its first line, with the
// number of its members that count (those that `members GROUP` lists), as
// GROUP: N member(s) on `out`; with `json` one object per group,
// {"group":NAME,"members":N}. Returns the exit status: 0, or 2 when the
// file cannot be read (the message then goes to `err`).
int list_command(const char* path, bool json, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_LIST_COMMAND_H
