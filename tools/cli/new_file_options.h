// SPDX-License-Identifier: Apache-2.0
// --mode, --owner and --group: what a file that --create makes is born
// with, read from the command line before anything is locked.
#ifndef GRELM_TOOLS_CLI_NEW_FILE_OPTIONS_H
#define GRELM_TOOLS_CLI_NEW_FILE_OPTIONS_H

#include <string>

#include "cli/options.h"
#include "replace/replace.h"

namespace grelm_tool {

// Reads the options into `access`. Returns "", or why they are refused: a
// mode that is not octal, that sets the set-id or sticky bits or lets
// everyone write, an owner or group that the system does not know, or any
// of them without --create.
std::string read_new_file_access(const CommandOptions& options, NewFileAccess* access);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_NEW_FILE_OPTIONS_H
