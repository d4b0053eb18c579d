// SPDX-License-Identifier: Apache-2.0
// Where the old file is kept once a replacement has put the new one in
// its place: beside it, as `NAME-`, as the shadow tools keep `group-`.
#ifndef GRELM_TOOLS_REPLACE_BACKUP_NAME_H
#define GRELM_TOOLS_REPLACE_BACKUP_NAME_H

#include <string>

namespace grelm_tool {

// The backup's name for a file named `base`.
inline std::string backup_name(const std::string& base) { return base + "-"; }

// The file that a replacement of `path` replaces, its links followed as
// the replacement follows them, and that file's backup. False where the
// path cannot be followed so.
bool backup_paths(const char* path, std::string* file, std::string* backup);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_BACKUP_NAME_H
