// SPDX-License-Identifier: Apache-2.0
#include "lookup/line_scan.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "copy_bytes.h"
#include "lookup/member_search/member_search.h"

namespace grelm {
namespace {

// The line holding `hit`, worked out once per line however many hits it
// has. Lines start at `floor` at the earliest, so the backward search
// never runs over a line that was already looked at.
GroupLine line_around(const char* floor, const char* hit, const char* data_end) {
  auto* previous_lf = static_cast<const char*>(memrchr(floor, kLineEnd, hit - floor));
  auto* lf = static_cast<const char*>(memchr(hit, kLineEnd, data_end - hit));
  return group_line(previous_lf ? previous_lf + 1 : floor, lf ? lf : data_end);
}

// True when the user that find_member() found at `hit` is a member of
// `line`: find_member() takes any colon for one that opens a member, and
// only the line's first does.
bool is_member(const GroupLine& line, const char* hit, size_t user_size) {
  return line.lists_members() && is_member_at(line.members_begin(), line.end, hit, user_size);
}

}  // namespace

ScanStatus add_group(GroupMatches* matches, char* name) {
  if (matches->found == kMaxGroups || name == nullptr) {
    bool too_many = matches->found == kMaxGroups;
    g_free(name);
    g_strfreev(matches->names);
    *matches = GroupMatches{};
    return too_many ? ScanStatus::kTooMany : ScanStatus::kNoMemory;
  }
  if (matches->names == nullptr) {
    // Zeroed here rather than by g_try_new0(): glibc's calloc() passes by
    // its per-thread cache of small blocks, which malloc() takes from.
    matches->names = g_try_new(char*, kMaxGroups + 1);
    if (matches->names == nullptr) {
      g_free(name);
      *matches = GroupMatches{};
      return ScanStatus::kNoMemory;
    }
    std::fill_n(matches->names, kMaxGroups + 1, nullptr);
  }
  matches->names[matches->found++] = name;
  return ScanStatus::kGoOn;
}

ScanStatus scan_lines(const char* data, size_t size, const char* user, size_t user_size,
                GroupMatches* matches) {
  // The shortest line that can list anyone is ":u".
  if (size < 2) return ScanStatus::kGoOn;
  const char* end = data + size;
  // The first byte of a line cannot begin a member; starting past it lets
  // the search look one byte back everywhere.
  const char* from = data + 1;  // where the next search starts
  const char* floor = data;     // a line starts here
  GroupLine line;
  while (from < end) {
    const char* hit = find_member(from, end, user, user_size, &matches->filter);
    if (hit == nullptr) break;
    if (line.begin == nullptr || hit >= line.end) line = line_around(floor, hit, end);
    if (!is_member(line, hit, user_size)) {
      from = hit + 1;
      floor = line.begin;
      continue;
    }
    // Past the last name an answer holds, no copy: the answer is none.
    char* name = matches->found < kMaxGroups ? try_copy_range(line.begin, line.colon) : nullptr;
    ScanStatus status = add_group(matches, name);
    if (status != ScanStatus::kGoOn) return status;
    if (line.end == end) break;
    from = floor = line.end + 1;
  }
  return ScanStatus::kGoOn;
}

}  // namespace grelm
