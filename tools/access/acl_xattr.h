// SPDX-License-Identifier: Apache-2.0
// A file's access ACL as the kernel stores it in the extended attribute
// "system.posix_acl_access": a little-endian 32-bit version (2), then one
// 8-byte entry per rule, each a 16-bit tag, 16-bit permission bits and a
// 32-bit user or group id, in the order that the kernel checks them.
#ifndef GRELM_TOOLS_ACCESS_ACL_XATTR_H
#define GRELM_TOOLS_ACCESS_ACL_XATTR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace grelm_tool {

struct AclEntry {
  uint16_t tag;   // ACL_USER_OBJ, ACL_USER, ... (linux/posix_acl.h)
  uint16_t perm;  // ACL_READ | ACL_WRITE | ACL_EXECUTE
  uint32_t id;    // for ACL_USER and ACL_GROUP
};

// The entries of the attribute's bytes, or false when they are not a
// version 2 ACL.
bool parse_acl_xattr(const unsigned char* data, size_t size, std::vector<AclEntry>* entries);

// The access ACL of the file at `path` (not followed, if a link): 0 with
// the entries, 0 with none when it has only its mode, or an errno.
int read_access_acl(const std::string& path, std::vector<AclEntry>* entries);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_ACCESS_ACL_XATTR_H
