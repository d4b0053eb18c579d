// SPDX-License-Identifier: Apache-2.0
// Whether a file at the path is still the one that was read: what a hand
// edit in place, a rename over it or a replacement changes.
#ifndef GRELM_TOOLS_REPLACE_FILE_IDENTITY_H
#define GRELM_TOOLS_REPLACE_FILE_IDENTITY_H

#include <sys/stat.h>

namespace grelm_tool {

inline constexpr char kChangedSinceRead[] =
    "changed since it was read (its identity, size or times differ), so it was left as it is; "
    "run the command again";

inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a hand edit changes but a rename does not: the exchange moves the
// ctime of both files.
inline bool same_but_ctime(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
         a.st_gid == b.st_gid;
}

// What a hand edit in place or a replacement changes.
inline bool unchanged(const struct stat& a, const struct stat& b) {
  return same_file(a, b) && same_but_ctime(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_FILE_IDENTITY_H
