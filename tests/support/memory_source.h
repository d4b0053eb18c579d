// SPDX-License-Identifier: Apache-2.0
// A group file held in memory, handed to the lookup's reading loop in
// reads of at most `max_read` bytes, so that the tests and the fuzzer can
// put chunk boundaries anywhere.
#ifndef GRELM_TEST_MEMORY_SOURCE_H
#define GRELM_TEST_MEMORY_SOURCE_H

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/chunked_lookup.h"

namespace grelm_model {

struct MemorySource {
  std::string_view data;
  size_t max_read = SIZE_MAX;
  size_t position = 0;
};

inline ssize_t read_memory(void* opaque, char* into, size_t capacity) {
  auto* source = static_cast<MemorySource*>(opaque);
  size_t n = std::min({capacity, source->max_read, source->data.size() - source->position});
  memcpy(into, source->data.data() + source->position, n);
  source->position += n;
  return static_cast<ssize_t>(n);
}

// The group name of a line longer than the buffer, read again.
inline ssize_t read_memory_at(void* opaque, char* into, size_t size, uint64_t offset) {
  auto* source = static_cast<MemorySource*>(opaque);
  if (offset > source->data.size()) return 0;
  size_t n = std::min({size, source->max_read, source->data.size() - offset});
  memcpy(into, source->data.data() + offset, n);
  return static_cast<ssize_t>(n);
}

// The lookup's answer over `file` read through a buffer of `buffer_size`
// bytes, in reads of at most `max_read`: the names, or nullopt for none.
inline std::optional<std::vector<std::string>> scan_in_chunks(const std::string& file,
                                                              const std::string& user,
                                                              size_t buffer_size,
                                                              size_t max_read = SIZE_MAX) {
  MemorySource source{file, max_read};
  grelm::SourceResult result =
      grelm::lookup_in_stream(grelm_model::read_memory, grelm_model::read_memory_at, &source,
                              buffer_size, user.data(), user.size());
  if (result.groups == nullptr) return std::nullopt;
  std::vector<std::string> names(result.groups, result.groups + g_strv_length(result.groups));
  g_strfreev(result.groups);
  return names;
}

}  // namespace grelm_model

#endif  // GRELM_TEST_MEMORY_SOURCE_H
