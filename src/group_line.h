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
#ifndef GRELM_GROUP_LINE_H
#define GRELM_GROUP_LINE_H

#include <cstddef>
#include <cstring>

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

// Whether any line can list `user`: no member is empty, and none holds a
// comma or a line feed.
inline bool can_be_member(const char* user, size_t size) {
  return size > 0 && memchr(user, kMemberSeparator, size) == nullptr &&
         memchr(user, kLineEnd, size) == nullptr;
}

}  // namespace grelm

#endif  // GRELM_GROUP_LINE_H
