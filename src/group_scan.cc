#include "group_scan.h"

#include <glib.h>

#include <cstring>

#include "copy_bytes.h"
#include "find_member.h"

namespace grelm {
namespace {

// What one line holds around a hit, worked out once per line however many
// hits it has.
struct LineAround {
  const char* begin = nullptr;
  const char* end = nullptr;    // its line feed, or the end of the data
  const char* colon = nullptr;  // the first colon, or nullptr
  bool has_nul = false;
};

// The line holding `hit`. Lines start at `floor` at the earliest, so the
// backward search never runs over a line that was already looked at.
LineAround line_around(const char* floor, const char* hit, const char* data_end) {
  LineAround line;
  auto* previous_lf = static_cast<const char*>(memrchr(floor, '\n', hit - floor));
  line.begin = previous_lf ? previous_lf + 1 : floor;
  auto* lf = static_cast<const char*>(memchr(hit, '\n', data_end - hit));
  line.end = lf ? lf : data_end;
  size_t length = line.end - line.begin;
  line.colon = static_cast<const char*>(memchr(line.begin, ':', length));
  line.has_nul = memchr(line.begin, '\0', length) != nullptr;
  return line;
}

// True when the user that find_member() found at `hit`, already closed by
// a comma or the line's end, is a member of `line`: it must open right
// after the line's first colon or after a comma past it, and the line must
// be free of NUL bytes.
bool is_member(const LineAround& line, const char* hit) {
  if (line.colon == nullptr || hit <= line.colon || line.has_nul) return false;
  return hit == line.colon + 1 || hit[-1] == ',';
}

}  // namespace

char** scan_groups(const char* data, size_t size, const char* user, size_t user_size) {
  // No member holds a comma or a line feed, and none may be empty; and
  // the shortest line that can list anyone is ":u".
  if (user_size == 0 || memchr(user, ',', user_size) || memchr(user, '\n', user_size) ||
      size < 2) {
    return nullptr;
  }
  const char* end = data + size;
  // The first byte of the file cannot begin a member; starting past it
  // lets the search look one byte back everywhere.
  const char* from = data + 1;  // where the next search starts
  const char* floor = data;  // a line starts here
  LineAround line;
  char** answer = nullptr;
  size_t found = 0;
  while (from < end) {
    const char* hit = find_member(from, end, user, user_size);
    if (hit == nullptr) break;
    if (line.begin == nullptr || hit >= line.end) line = line_around(floor, hit, end);
    if (!is_member(line, hit)) {
      from = hit + 1;
      floor = line.begin;
      continue;
    }
    if (found == kMaxGroups) {
      g_strfreev(answer);
      return nullptr;
    }
    if (answer == nullptr) answer = g_new0(char*, kMaxGroups + 1);
    answer[found++] = copy_range(line.begin, line.colon);
    if (line.end == end) break;
    from = floor = line.end + 1;
  }
  return answer;
}

}  // namespace grelm
