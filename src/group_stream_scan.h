// The lookup's reading loop: a group file taken in bounded chunks and
// scanned as they arrive, so that memory does not grow with the file.
#ifndef GRELM_GROUP_STREAM_SCAN_H
#define GRELM_GROUP_STREAM_SCAN_H

#include <sys/types.h>

#include <cstddef>

namespace grelm {

// Fills up to `capacity` bytes at `into`, as read() does: the number of
// bytes, 0 only at the file's real end, or -1 for a fault (errno says
// which). It must have retried EINTR itself.
using ReadChunk = ssize_t (*)(void* source, char* into, size_t capacity);

enum class LookupStatus {
  kListed,     // `groups` holds one to kMaxGroups names
  kNotListed,  // no line lists the user (or no line could)
  kTooMany,    // more than kMaxGroups lines list the user
  kUnreadable  // the file could not be opened or read; `error` says why
};

struct LookupResult {
  char** groups = nullptr;  // for g_strfreev(); set only for kListed
  LookupStatus status = LookupStatus::kNotListed;
  int error = 0;
};

// Reads the source into one buffer of `buffer_size` bytes (at least 1),
// scanning each stretch of whole lines for `user` as soon as it is in and
// carrying an unfinished last line over to the next read. A line longer
// than the buffer makes it grow, since lines have no length limit. Stops
// reading at a line past the kMaxGroups-th that lists the user. Any fault
// gives kUnreadable: the answer is the whole file's or none.
LookupResult scan_group_stream(ReadChunk read, void* source, size_t buffer_size,
                               const char* user, size_t user_size);

}  // namespace grelm

#endif  // GRELM_GROUP_STREAM_SCAN_H
