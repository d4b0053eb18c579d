// SPDX-License-Identifier: Apache-2.0
// The new file of a replacement given exactly the old file's owner, group,
// mode and extended attributes (its ACL, a security label): what the old
// file lacks, such as an ACL that the directory's default ACL gave the
// new file, the new one lacks too, so the replacement never grants more.
#ifndef GRELM_TOOLS_REPLACE_ATTRIBUTES_H
#define GRELM_TOOLS_REPLACE_ATTRIBUTES_H

#include <sys/stat.h>

#include "replace/fault.h"
#include "replace/new_file_access.h"

namespace grelm_tool {

// Gives the file open at `to` what the file open at `from` has. A file
// system without extended attributes is no fault.
Fault copy_access(int from, const struct stat& from_status, int to);

// Gives the file open at `to`, created readable by its creator alone, the
// owner, group and mode of `access`, never more at any step than `access`
// grants.
Fault give_new_file_access(int to, const NewFileAccess& access);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_ATTRIBUTES_H
