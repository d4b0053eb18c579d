// SPDX-License-Identifier: Apache-2.0
// The file that an edit of a path replaces: the path with its symbolic
// links followed, so that the links stay and the file they lead to
// changes.
#ifndef GRELM_TOOLS_REPLACE_TARGET_H
#define GRELM_TOOLS_REPLACE_TARGET_H

#include <string>

#include "replace/fault.h"

namespace grelm_tool {

struct EditTarget {
  std::string path;
  std::string dir;  // where the temporary file goes: the same file system
  std::string base;
};

// Follows the links of `path` as the kernel would for this user with
// fs.protected_symlinks set, whatever it is set to: not a link that
// another user planted in a sticky directory that all may write, unless
// that user owns the directory. A link to a missing file is refused, so
// that nothing is ever created where another user's link points.
Fault resolve_target(const char* path, EditTarget* target);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_TARGET_H
