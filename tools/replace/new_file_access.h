// SPDX-License-Identifier: Apache-2.0
// The owner, group and mode of a group file that a command creates where
// there was none: by default the user's own, readable by all, as the web
// server must read it.
#ifndef GRELM_TOOLS_REPLACE_NEW_FILE_ACCESS_H
#define GRELM_TOOLS_REPLACE_NEW_FILE_ACCESS_H

#include <sys/types.h>

namespace grelm_tool {

struct NewFileAccess {
  mode_t mode = 0644;
  uid_t owner = static_cast<uid_t>(-1);  // -1: the user who runs the command
  gid_t group = static_cast<gid_t>(-1);  // -1: as the file was created
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_NEW_FILE_ACCESS_H
