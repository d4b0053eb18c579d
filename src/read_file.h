// Reading a whole file into memory the caller releases with g_free().
#ifndef GRELM_READ_FILE_H
#define GRELM_READ_FILE_H

#include <cstddef>

namespace grelm {

// Reads all of `path` into a new GLib buffer. The file is opened with
// close-on-exec, so a program started by another thread meanwhile does not
// inherit it, and closed on every path. Returns false, with nothing to
// release, when it cannot be opened or read.
bool read_file(const char* path, char** data, size_t* size);

}  // namespace grelm

#endif  // GRELM_READ_FILE_H
