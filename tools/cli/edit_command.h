// SPDX-License-Identifier: Apache-2.0
// `grelm-entry edit`: the group file changed by hand in the
// administrator's editor, as vipw does it: locked while the editor runs,
// edited in a private copy, and written, once the change of every user's
// answer and the warnings are shown and the administrator agrees, as the
// other commands write it.
#ifndef GRELM_TOOLS_CLI_EDIT_COMMAND_H
#define GRELM_TOOLS_CLI_EDIT_COMMAND_H

#include <cstdio>

#include "whole/whole.h"

namespace grelm_tool {

// Edits the file at `path` (the fixed path when null). Returns the exit
// status: 0 written or unchanged; 1 the editor failed, or not written
// (declined, or no terminal and no --yes); 2 or 3 as for `add`. An edit
// that is not written is kept, and its copy named on `err`.
int edit_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_EDIT_COMMAND_H
