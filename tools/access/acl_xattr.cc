// SPDX-License-Identifier: Apache-2.0
#include "access/acl_xattr.h"

#include <sys/xattr.h>

#include <cerrno>

namespace grelm_tool {
namespace {

constexpr uint32_t kAclVersion = 2;
constexpr size_t kHeaderSize = 4, kEntrySize = 8;

// Assembled byte by byte, so neither host byte order nor alignment matters.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool parse_acl_xattr(const unsigned char* data, size_t size, std::vector<AclEntry>* entries) {
  entries->clear();
  // A 28-byte value holds (28 - 4) / 8 = 3 entries, and 30 bytes are refused. A header alone is
  // valid and leaves the list empty.
  if (size < kHeaderSize || (size - kHeaderSize) % kEntrySize != 0) return false;
  if (le32(data) != kAclVersion) return false;
  for (size_t at = kHeaderSize; at < size; at += kEntrySize) {
    entries->push_back({le16(data + at), le16(data + at + 2), le32(data + at + 4)});
  }
  return true;
}

int read_access_acl(const std::string& path, std::vector<AclEntry>* entries) {
  entries->clear();
  // The attribute can grow between the two calls; asking again is enough.
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t size = lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    ssize_t got = lgetxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    return parse_acl_xattr(bytes.data(), static_cast<size_t>(got), entries) ? 0 : EINVAL;
  }
  return ERANGE;
}

}  // namespace grelm_tool
