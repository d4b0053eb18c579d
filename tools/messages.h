// What both commands say when the group file cannot be read.
#ifndef GRELM_TOOLS_MESSAGES_H
#define GRELM_TOOLS_MESSAGES_H

#include <cstdio>
#include <cstring>

#include "escape.h"
#include "lookup/group_file_source.h"

namespace grelm_tool {

// What the lookup found at a path that it does not read.
inline const char* file_type_name(mode_t type) {
  switch (type) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFDIR: return "a directory";
    default: return "of an unknown type";
  }
}

// "grelm-entry: PATH: REASON" on `err`; returns the exit status, 2.
// `error` is an errno, or grelm::not_regular_file() of what is there.
inline int cannot_read(FILE* err, const char* path, int error) {
  if (grelm::is_not_regular_file(error)) {
    fprintf(err, "grelm-entry: %s: not a regular file: %s\n", escaped(path).c_str(),
            file_type_name(grelm::file_type_of(error)));
  } else {
    fprintf(err, "grelm-entry: %s: %s\n", escaped(path).c_str(), strerror(error));
  }
  return 2;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_MESSAGES_H
