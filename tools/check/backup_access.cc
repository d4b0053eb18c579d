// SPDX-License-Identifier: Apache-2.0
#include "check/backup_access.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <vector>

#include "replace/replace.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The access ACL of `path` as its extended attribute holds it; empty
// where it has none (or it cannot be read, when the mode decides).
std::vector<char> access_acl(const std::string& path) {
  constexpr char kName[] = "system.posix_acl_access";
  ssize_t size = lgetxattr(path.c_str(), kName, nullptr, 0);
  if (size <= 0) return {};
  std::vector<char> value(static_cast<size_t>(size));
  size = lgetxattr(path.c_str(), kName, value.data(), value.size());
  value.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return value;
}

std::string octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string wider_backup(const char* path) {
  std::string file, backup;
  if (!backup_paths(path, &file, &backup)) return "";
  struct stat now, kept;
  if (lstat(file.c_str(), &now) != 0 || lstat(backup.c_str(), &kept) != 0 ||
      !S_ISREG(kept.st_mode) || (now.st_dev == kept.st_dev && now.st_ino == kept.st_ino)) {
    return "";
  }
  std::string why;
  if ((kept.st_mode & 0777 & ~now.st_mode) != 0) {
    why = "mode " + octal(kept.st_mode) + " against the file's " + octal(now.st_mode);
  } else if (kept.st_uid != now.st_uid && ((kept.st_mode >> 6) & 7 & ~now.st_mode) != 0) {
    // What the backup gives its owner, the file may give that user only
    // as one of the others.
    why = "another owner, uid " + std::to_string(kept.st_uid);
  } else if (kept.st_gid != now.st_gid && ((kept.st_mode >> 3) & 7 & ~now.st_mode) != 0) {
    why = "another group, gid " + std::to_string(kept.st_gid);
  } else if (std::vector<char> acl = access_acl(backup); !acl.empty() && acl != access_acl(file)) {
    why = "an ACL that the file lacks";
  } else {
    return "";
  }
  return "the backup " + quoted(backup) + " grants more than the file does (" + why +
         "): it holds the version before the last edit, readable as the file was then, until "
         "the next edit replaces it";
}

}  // namespace grelm_tool
