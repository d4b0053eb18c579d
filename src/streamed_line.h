// A line too long for the lookup's read buffer, scanned as it streams
// past, so that memory does not grow with it: of the bytes that are gone
// the lookup keeps only what decides the line (whether it holds a NUL,
// whether it lists the user) and the group name it may have to return.
#ifndef GRELM_STREAMED_LINE_H
#define GRELM_STREAMED_LINE_H

#include <cstddef>

#include "member_search/filter_policy.h"

namespace grelm {

struct StreamedLine {
  bool colon_seen = false;
  bool has_nul = false;
  bool listed = false;
  // The group name so far, held only while the line can still list
  // someone; `name_lost` when holding it failed for want of memory.
  char* name = nullptr;
  size_t name_size = 0;
  size_t name_capacity = 0;
  bool name_lost = false;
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

// After the last part: the group name, NUL-terminated, for g_free(), when
// the line lists the user, or nullptr. `*no_memory` is set when it does
// but the name could not be held. Leaves `line` ready for the next one.
char* finish_line(StreamedLine* line, bool* no_memory);

// Releases what `line` holds, for a reading that stops within it.
void drop_line(StreamedLine* line);

}  // namespace grelm

#endif  // GRELM_STREAMED_LINE_H
