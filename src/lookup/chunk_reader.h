// SPDX-License-Identifier: Apache-2.0
// The reading loop that the lookup and the maintainers' command share: a
// source taken in bounded chunks and handed on in stretches of whole lines
// as they arrive, so that memory does not grow with the file.
#ifndef GRELM_LOOKUP_CHUNK_READER_H
#define GRELM_LOOKUP_CHUNK_READER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace grelm {

// Fills up to `capacity` bytes at `into`, as read() does: the number of
// bytes, 0 only at the file's real end, or -1 for a fault (errno says
// which). It must have retried EINTR itself.
using ReadChunk = ssize_t (*)(void* source, char* into, size_t capacity);

// Fills up to `size` bytes at `into` from `offset` of the source, as
// pread() does (the number of bytes, 0 past the end, or -1 with errno),
// EINTR retried: the group name of a line that streamed past, read again
// once the line lists the user, so that the name is never held while the
// line may not.
using ReadAt = ssize_t (*)(void* source, char* into, size_t size, uint64_t offset);

// Takes [data, data + size): whole lines, from the start of one to the end
// of another (after its line feed, or the file's end for the last). Returns
// false to stop the reading.
using WholeLines = bool (*)(void* context, const char* data, size_t size);

enum class ReadStatus { kEnd, kStopped, kFault };

struct ReadOutcome {
  ReadStatus status = ReadStatus::kEnd;
  int error = 0;  // errno, for kFault
};

// Reads the source into one buffer of `buffer_size` bytes (at least 1) and
// hands each stretch of whole lines to `consume` as soon as it is in,
// carrying an unfinished last line over to the next read. A line longer
// than the buffer makes it grow, since the maintainers' command shows
// whole lines; memory that cannot be had is a fault, ENOMEM. A fault ends
// the reading: what was handed on is then not the whole file.
ReadOutcome read_whole_lines(ReadChunk read, void* source, size_t buffer_size,
                             WholeLines consume, void* context);

}  // namespace grelm

#endif  // GRELM_LOOKUP_CHUNK_READER_H
