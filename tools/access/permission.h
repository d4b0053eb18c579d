// SPDX-License-Identifier: Apache-2.0
// One inode's permission check for a user other than the caller, as the
// kernel makes it: the owner's bits for the owner; the access ACL, where
// there is one and the mode's group bits are not all clear; else the
// group's bits for a member of the file's group, and the others' bits.
#ifndef GRELM_TOOLS_ACCESS_PERMISSION_H
#define GRELM_TOOLS_ACCESS_PERMISSION_H

#include <sys/stat.h>

#include <string>
#include <vector>

#include "access/acl_xattr.h"
#include "access/reader_access.h"

namespace grelm_tool {

// What stops `reader` from `want` (ACL_READ, or ACL_EXECUTE to search a
// directory) on the inode of `st` with the access ACL `acl` (empty for
// none): "" when nothing does, else "owner root, group adm, mode 0640"
// and, where the ACL decided it, the entries that did.
std::string permission_denial(const struct stat& st, const std::vector<AclEntry>& acl,
                              const Reader& reader, unsigned want);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_ACCESS_PERMISSION_H
