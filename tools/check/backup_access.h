// SPDX-License-Identifier: Apache-2.0
// Whether the backup that the edits keep beside the group file, PATH-,
// grants more than the file itself: after a chmod or an ACL change that
// narrowed the file, the previous version stays as open as the file was,
// until the next edit replaces it. For `check`.
#ifndef GRELM_TOOLS_CHECK_BACKUP_ACCESS_H
#define GRELM_TOOLS_CHECK_BACKUP_ACCESS_H

#include <string>

namespace grelm_tool {

// The warning to give, or "" where the backup is missing, not a regular
// file, or grants nothing that the file at `path` does not.
std::string wider_backup(const char* path);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_BACKUP_ACCESS_H
