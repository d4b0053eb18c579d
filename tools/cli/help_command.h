// SPDX-License-Identifier: Apache-2.0
// `grelm-entry help` and `--help`: the commands, their options and the
// exit status, from the table of commands.
#ifndef GRELM_TOOLS_CLI_HELP_COMMAND_H
#define GRELM_TOOLS_CLI_HELP_COMMAND_H

#include <cstdio>

namespace grelm_tool {

// The usage lines of every command.
void print_usage(FILE* to);

// The whole help on `out` when `command` is null, else that command's;
// an unknown command is a usage error. Returns the exit status.
int help_command(const char* command, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_HELP_COMMAND_H
