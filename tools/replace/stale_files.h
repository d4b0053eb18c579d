// SPDX-License-Identifier: Apache-2.0
// The temporary files that an edit killed before it could remove them
// leaves beside the target: its new file, the old one swapped out, or a
// backup's link not yet renamed. Each may hold the file as it was and
// grant what the file no longer grants, so the next edit removes them.
#ifndef GRELM_TOOLS_REPLACE_STALE_FILES_H
#define GRELM_TOOLS_REPLACE_STALE_FILES_H

#include <string>
#include <vector>

#include "replace/locked_file.h"
#include "replace/target.h"

namespace grelm_tool {

// Removes, from the directory that `file` holds open, every file named as
// a temporary file of the target or of its backup that no running editor
// holds (each holds its own locked while it lives, and the target is
// locked by `file`, so no other editor of it is running). The links to
// the locked file are left for now. Gives the paths removed. A missing
// target is locked by no one, so nothing is removed then.
std::vector<std::string> remove_stale_files(const EditTarget& target, const LockedFile& file);

// Once the file that `file` locked is replaced: removes the links to it
// under those names, which a killed editor's backup left.
std::vector<std::string> remove_links_of_replaced(const EditTarget& target,
                                                  const LockedFile& file);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_STALE_FILES_H
