// SPDX-License-Identifier: Apache-2.0
// `grelm-entry fix`: the repairs whose intent is plain (whole/repair.h),
// the change of every user's answer that they make shown, written once
// asked or with --yes, or shown as a diff with --dry-run.
#ifndef GRELM_TOOLS_CLI_FIX_COMMAND_H
#define GRELM_TOOLS_CLI_FIX_COMMAND_H

#include <cstdio>

#include "whole/whole.h"

namespace grelm_tool {

// Repairs the file at `path` (the fixed path when null); the lines left
// as they are, with why, as notes on `err`. Returns the exit status: 0
// written, nothing to repair, or a dry run; 1 not written (declined, or no
// terminal and no --yes); 2 or 3 as for `add`.
int fix_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_FIX_COMMAND_H
