// SPDX-License-Identifier: Apache-2.0
// Finding the groups whose member lists name a user, in whole lines of a
// group file's bytes, one stretch at a time.
#ifndef GRELM_LOOKUP_LINE_SCAN_H
#define GRELM_LOOKUP_LINE_SCAN_H

#include <cstddef>

#include "lookup/member_search/member_search.h"
#include "lookup/group_line.h"

namespace grelm {

// The groups found so far, carried from one stretch of lines to the next:
// a NULL-terminated vector of kMaxGroups + 1 slots once the first is found;
// and what the member search has learnt of the file.
struct GroupMatches {
  char** names = nullptr;
  size_t found = 0;
  MemberFilter filter;
};

enum class ScanStatus {
  kGoOn,
  kTooMany,   // a line past the kMaxGroups-th lists the user
  kNoMemory,  // a group name or the answer's array could not be had
};

// Adds `name` (taken over; a copy for g_free(), or nullptr where the copy
// could not be made) to `matches`. Past the kMaxGroups-th name, or without
// the memory for the name or the answer's array, the names are released
// and `matches` emptied.
ScanStatus add_group(GroupMatches* matches, char* name);

// Scans the whole group lines in [data, data + size), which starts at the
// start of a line and ends at the end of one (after its line feed, or at
// the end of the file), for members equal to the `user_size` bytes at
// `user`, which must pass can_be_member(). Appends the name of each group
// that lists the user to `matches`. Stops as soon as a line past the
// kMaxGroups-th lists the user, the answer then being none whatever
// follows, or a name cannot be copied; `matches` is then emptied.
ScanStatus scan_lines(const char* data, size_t size, const char* user, size_t user_size,
                GroupMatches* matches);

}  // namespace grelm

#endif  // GRELM_LOOKUP_LINE_SCAN_H
