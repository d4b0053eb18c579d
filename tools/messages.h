// What both commands say when the group file cannot be read.
#ifndef GRELM_TOOLS_MESSAGES_H
#define GRELM_TOOLS_MESSAGES_H

#include <cstdio>
#include <cstring>

#include "escape.h"

namespace grelm_tool {

// "grelm-entry: PATH: REASON" on `err`; returns the exit status, 2.
inline int cannot_read(FILE* err, const char* path, int error) {
  fprintf(err, "grelm-entry: %s: %s\n", escaped(path).c_str(), strerror(error));
  return 2;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_MESSAGES_H
