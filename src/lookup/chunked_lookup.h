// SPDX-License-Identifier: Apache-2.0
// The lookup over a source read in chunks: the chunk reader's loop, with
// the line scan on each stretch of whole lines and a line longer than the
// buffer streamed past it.
#ifndef GRELM_LOOKUP_CHUNKED_LOOKUP_H
#define GRELM_LOOKUP_CHUNKED_LOOKUP_H

#include <cstddef>

#include "lookup/chunk_reader.h"

namespace grelm {

// What a source's lookup found; the file source adds that a file changed
// while it was read.
enum class SourceStatus {
  kListed,      // `groups` holds one to kMaxGroups names
  kNotListed,   // no line lists the user (or no line could)
  kTooMany,     // more than kMaxGroups lines list the user
  kUnreadable,  // the source could not be read; `error` says why
};

struct SourceResult {
  char** groups = nullptr;  // for g_strfreev(); set only for kListed
  SourceStatus status = SourceStatus::kNotListed;
  int error = 0;
};

// The lookup of the `user_size` bytes at `user` over a source read as
// above, but in memory that does not grow with a line: one longer than the
// buffer streams past it, and the lookup holds no more than the buffer
// (at least smallest_lookup_buffer()) and the answer, into which a
// streamed line's group name is read again through `read_at`. Stops
// reading at a line past the kMaxGroups-th that lists the user. Any fault
// gives kUnreadable, memory that cannot be had too (ENOMEM): the answer is
// the whole file's or none.
SourceResult lookup_in_stream(ReadChunk read, ReadAt read_at, void* source, size_t buffer_size,
                              const char* user, size_t user_size);

// The same through the caller's buffer of `capacity` bytes, which must be
// at least smallest_lookup_buffer(user_size), for a user that passes
// can_be_member(): nothing is allocated but the answer.
size_t smallest_lookup_buffer(size_t user_size);
SourceResult lookup_in_buffer(ReadChunk read, ReadAt read_at, void* source, char* buffer,
                              size_t capacity, const char* user, size_t user_size);

}  // namespace grelm

#endif  // GRELM_LOOKUP_CHUNKED_LOOKUP_H
