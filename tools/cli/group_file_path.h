// SPDX-License-Identifier: Apache-2.0
// The group file that a command reads or edits: the one named by --file,
// or the one that the library's lookup reads.
#ifndef GRELM_TOOLS_CLI_GROUP_FILE_PATH_H
#define GRELM_TOOLS_CLI_GROUP_FILE_PATH_H

#include "lookup/group_file_source.h"

namespace grelm_tool {

// `given`, or the lookup's fixed path where it is null.
inline const char* group_file_path(const char* given) {
  return given != nullptr ? given : grelm::kGroupFilePath;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_GROUP_FILE_PATH_H
