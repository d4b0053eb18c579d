// SPDX-License-Identifier: Apache-2.0
// `grelm-entry restore`: the backup PATH- put back in the file's place,
// by the road of every edit, so that what it replaces becomes the backup
// and a second restore swaps the two back.
#ifndef GRELM_TOOLS_CLI_RESTORE_COMMAND_H
#define GRELM_TOOLS_CLI_RESTORE_COMMAND_H

#include <cstdio>

#include "whole/whole.h"

namespace grelm_tool {

// Restores the backup of the file at `path` (the fixed path when null).
// Refused (exit 1, nothing written) where the backup is missing, is not a
// regular file, belongs to another user than the file, or grants more
// than it. Otherwise as `fix`.
int restore_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_RESTORE_COMMAND_H
