// SPDX-License-Identifier: Apache-2.0
// `grelm-entry assign USER GROUP...`, the user in exactly these groups, and
// `grelm-entry apply`, a plan of line edits made as one.
#ifndef GRELM_TOOLS_CLI_APPLY_COMMAND_H
#define GRELM_TOOLS_CLI_APPLY_COMMAND_H

#include <cstdio>
#include <string>
#include <vector>

#include "cli/line_edit_commands.h"

namespace grelm_tool {

int assign_command(const char* path, const std::string& user,
                   const std::vector<std::string>& groups, const EditOptions& options, FILE* out,
                   FILE* err);

// The plan from `plan` (standard input, `in`, where null). A plan that
// cannot be read, or is not a plan, ends with status 2, nothing written.
int apply_command(const char* path, const char* plan, FILE* in, const EditOptions& options,
                  FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_APPLY_COMMAND_H
