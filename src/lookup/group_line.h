// SPDX-License-Identifier: Apache-2.0
// How a line of the group file reads. The lookup and the maintainers'
// command both take their rules from here, so what the command reports is
// what the lookup does.
//
// A line is the text between line feeds (the last one may lack its own).
// Its group name runs up to its first colon; everything after that colon
// is the member list, names separated by commas, compared byte for byte
// with nothing trimmed. A line lists nobody when it has no colon, when
// nothing follows the colon, or when it holds a NUL byte. An empty member
// (a stray comma) lists nobody either: the empty user name is in no group.
#ifndef GRELM_LOOKUP_GROUP_LINE_H
#define GRELM_LOOKUP_GROUP_LINE_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace grelm {

inline constexpr char kLineEnd = '\n';
inline constexpr char kNameEnd = ':';
inline constexpr char kMemberSeparator = ',';

// At most this many groups make an answer; a user named by more lines
// gets none at all.
inline constexpr size_t kMaxGroups = 4;

struct GroupLine {
  const char* begin = nullptr;
  const char* end = nullptr;    // its line feed, or the end of the data
  const char* colon = nullptr;  // the first colon, or nullptr
  bool has_nul = false;

  bool lists_members() const { return colon != nullptr && colon + 1 < end && !has_nul; }
  const char* members_begin() const { return colon + 1; }

  // The line cut at its first colon, which it must have: the group name
  // before, the member list after.
  std::string_view name() const { return {begin, static_cast<size_t>(colon - begin)}; }
  std::string_view members() const {
    return {members_begin(), static_cast<size_t>(end - members_begin())};
  }
};

// The line [begin, end), without its line feed.
inline GroupLine group_line(const char* begin, const char* end) {
  GroupLine line;
  line.begin = begin;
  line.end = end;
  auto length = static_cast<size_t>(end - begin);
  line.colon = static_cast<const char*>(memchr(begin, kNameEnd, length));
  line.has_nul = memchr(begin, '\0', length) != nullptr;
  return line;
}

// The member that starts at `from` in a line's member list ends at the
// next comma or at the line's end.
inline const char* member_end(const char* from, const char* line_end) {
  auto* comma = static_cast<const char*>(
      memchr(from, kMemberSeparator, static_cast<size_t>(line_end - from)));
  return comma ? comma : line_end;
}

// Whether the `size` bytes at `hit`, inside the member list that starts
// at `members_begin` and ends at `line_end`, are a whole member: the
// list's start or a comma before them, a comma or the line's end after.
inline bool is_member_at(const char* members_begin, const char* line_end, const char* hit,
                         size_t size) {
  bool opens = hit == members_begin || (hit > members_begin && hit[-1] == kMemberSeparator);
  return opens && (hit + size == line_end || hit[size] == kMemberSeparator);
}

// Whether any line can list `user`: no member is empty, and none holds a
// comma or a line feed.
inline bool can_be_member(const char* user, size_t size) {
  return size > 0 && memchr(user, kMemberSeparator, size) == nullptr &&
         memchr(user, kLineEnd, size) == nullptr;
}

// For the maintainers' command, which tells what a reader may have meant
// by a line that lists nobody or a member that is no name.
//
// Only a line's first colon ends its group name; a later one is part of a
// member. Calls `each(part, last)` for the parts of `text` between its
// colons, empty ones too, `last` for the one that ends the text.
template <typename Each>
void for_each_colon_part(std::string_view text, Each each) {
  for (size_t from = 0; from <= text.size();) {
    size_t colon = std::min(text.find(kNameEnd, from), text.size());
    each(text.substr(from, colon - from), colon == text.size());
    from = colon + 1;
  }
}

// A NUL byte makes a line list nobody, but a reader does not see it: the
// bytes [begin, end) as they read, with their NULs dropped. Copied into
// `storage` only where they hold a NUL.
inline std::string_view as_read(const char* begin, const char* end, std::string* storage) {
  auto size = static_cast<size_t>(end - begin);
  if (memchr(begin, '\0', size) == nullptr) return {begin, size};
  storage->clear();
  for (const char* p = begin; p < end; ++p) {
    if (*p != '\0') *storage += *p;
  }
  return *storage;
}

}  // namespace grelm

#endif  // GRELM_LOOKUP_GROUP_LINE_H
