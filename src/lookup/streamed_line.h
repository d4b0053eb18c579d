// SPDX-License-Identifier: Apache-2.0
// A line too long for the lookup's read buffer, scanned as it streams
// past, so that memory does not grow with it: of the bytes that are gone
// the lookup keeps only what decides the line (whether it holds a NUL,
// whether it lists the user) and where its group name lies in the source,
// which is read again if the line lists the user.
#ifndef GRELM_LOOKUP_STREAMED_LINE_H
#define GRELM_LOOKUP_STREAMED_LINE_H

#include <cstddef>
#include <cstdint>

#include "lookup/chunk_reader.h"
#include "lookup/member_search/filter_policy.h"

namespace grelm {

struct StreamedLine {
  bool colon_seen = false;
  bool has_nul = false;
  bool listed = false;
  uint64_t offset = 0;   // where the line starts in the source
  size_t name_size = 0;  // the group name's length so far
  // The part carried over to the next one starts at the line's first
  // colon, which may open the first member.
  bool carry_opens = false;
};

// How many bytes a part carries over at most, beyond the user's.
inline constexpr size_t kCarryBeyondUser = 1;

// Scans the part [data, end) of a streamed line. Its bytes from `fresh`
// on are new; those before are the tail of the previous part, which it
// asked to carry over. `last`: the line ends at `end`. Returns how many
// bytes at the end of [data, end) must be carried over to the next part:
// at most the user's size plus kCarryBeyondUser, those of a member whose
// end is still to come.
size_t scan_line_part(StreamedLine* line, const char* data, const char* fresh, const char* end,
                      bool last, const char* user, size_t user_size, MemberFilter* filter);

// After the last part: the group name, NUL-terminated, for g_free(), read
// again from `source` through `read_at`, when the line lists the user; or
// nullptr. When it does but the name cannot be had, `*error` is set:
// ENOMEM, or the errno of the reading (EIO where the source ends before
// the name does). Leaves `line` ready for the next one.
char* finish_line(StreamedLine* line, ReadAt read_at, void* source, int* error);

}  // namespace grelm

#endif  // GRELM_LOOKUP_STREAMED_LINE_H
