// SPDX-License-Identifier: Apache-2.0
// Copies of byte ranges that a caller will own and release with g_free().
#ifndef GRELM_COPY_BYTES_H
#define GRELM_COPY_BYTES_H

#include <glib.h>

#include <cstddef>
#include <cstring>

namespace grelm {

// A NUL-terminated copy of [data, data + size). Unlike g_strndup() it does
// not look for a NUL inside the range: callers pass ranges that hold none.
inline char* copy_bytes(const char* data, size_t size) {
  auto* copy = static_cast<char*>(g_malloc(size + 1));
  memcpy(copy, data, size);
  copy[size] = '\0';
  return copy;
}

inline char* copy_range(const char* begin, const char* end) {
  return copy_bytes(begin, static_cast<size_t>(end - begin));
}

// The same, or nullptr where the memory cannot be had, for copies whose
// size the file decides and which must not end the caller's process.
inline char* try_copy_range(const char* begin, const char* end) {
  auto size = static_cast<size_t>(end - begin);
  auto* copy = static_cast<char*>(g_try_malloc(size + 1));
  if (copy == nullptr) return nullptr;
  memcpy(copy, begin, size);
  copy[size] = '\0';
  return copy;
}

}  // namespace grelm

#endif  // GRELM_COPY_BYTES_H
