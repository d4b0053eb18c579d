// The lookup's reading loop: a group file taken in bounded chunks and
// handed on in stretches of whole lines as they arrive, so that memory does
// not grow with the file.
#ifndef GRELM_GROUP_STREAM_SCAN_H
#define GRELM_GROUP_STREAM_SCAN_H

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

enum class LookupStatus {
  kListed,      // `groups` holds one to kMaxGroups names
  kNotListed,   // no line lists the user (or no line could)
  kTooMany,     // more than kMaxGroups lines list the user
  kUnreadable,  // the file could not be opened or read; `error` says why
  kChanged      // the file changed while it was read, each time lookup_group_file() read it
};

struct LookupResult {
  char** groups = nullptr;  // for g_strfreev(); set only for kListed
  LookupStatus status = LookupStatus::kNotListed;
  int error = 0;
};

// The lookup of the `user_size` bytes at `user` over a source read as
// above, but in memory that does not grow with a line: one longer than the
// buffer streams past it, and the lookup holds no more than the buffer
// (at least smallest_lookup_buffer()) and the answer, into which a
// streamed line's group name is read again through `read_at`. Stops reading at a line past the kMaxGroups-th that lists
// the user. Any fault gives kUnreadable, memory that cannot be had
// too (ENOMEM): the answer is the whole file's or none.
LookupResult lookup_in_stream(ReadChunk read, ReadAt read_at, void* source, size_t buffer_size,
                              const char* user, size_t user_size);

// The same through the caller's buffer of `capacity` bytes, which must be
// at least smallest_lookup_buffer(user_size), for a user that passes
// can_be_member(): nothing is allocated but the answer.
size_t smallest_lookup_buffer(size_t user_size);
LookupResult lookup_in_buffer(ReadChunk read, ReadAt read_at, void* source, char* buffer,
                              size_t capacity, const char* user, size_t user_size);

}  // namespace grelm

#endif  // GRELM_GROUP_STREAM_SCAN_H
