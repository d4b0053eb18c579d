#include "streamed_line.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "group_line.h"
#include "member_search/member_search.h"

namespace grelm {
namespace {

// Holds [begin, end) more of the group name. A name that cannot be held
// is given up rather than ending the process: the line can then still be
// read to its end, and only if it lists the user does the lookup fail.
void hold_name(StreamedLine* line, const char* begin, const char* end) {
  auto size = static_cast<size_t>(end - begin);
  if (line->has_nul) return;  // no such line lists anyone
  if (line->name_at_offset) {
    line->name_size += size;
    return;
  }
  if (line->name_lost || size == 0) return;
  // One byte more than the name, for the NUL that finish_line() adds.
  if (line->name_capacity - line->name_size <= size) {
    size_t wanted = line->name_size + size + 1;
    size_t capacity = std::max(wanted, 2 * line->name_capacity);
    void* grown = capacity < wanted ? nullptr : g_try_realloc(line->name, capacity);
    if (grown == nullptr) {
      g_free(line->name);
      line->name = nullptr;
      line->name_lost = true;
      return;
    }
    line->name = static_cast<char*>(grown);
    line->name_capacity = capacity;
  }
  memcpy(line->name + line->name_size, begin, size);
  line->name_size += size;
}

// The name of a line that lists the user, read again from the source.
char* read_name(const StreamedLine& line, ReadAt read_at, void* source, int* error) {
  auto* name = static_cast<char*>(g_try_malloc(line.name_size + 1));
  if (name == nullptr) {
    *error = ENOMEM;
    return nullptr;
  }
  for (size_t done = 0; done < line.name_size;) {
    ssize_t n = read_at(source, name + done, line.name_size - done, line.offset + done);
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      g_free(name);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  name[line.name_size] = '\0';
  return name;
}

}  // namespace

size_t scan_line_part(StreamedLine* line, const char* data, const char* fresh, const char* end,
                      bool last, const char* user, size_t user_size, MemberFilter* filter) {
  auto fresh_size = static_cast<size_t>(end - fresh);
  if (!line->has_nul && memchr(fresh, '\0', fresh_size) != nullptr) {
    // No such line lists anyone: its name will never be needed.
    line->has_nul = true;
    g_free(line->name);
    line->name = nullptr;
    line->name_capacity = 0;
  }
  // The first colon that opens a member, if it is in this part.
  const char* colon = nullptr;
  const char* members = data + 1;  // past the carried byte before them
  if (!line->colon_seen) {
    colon = static_cast<const char*>(memchr(fresh, kNameEnd, fresh_size));
    hold_name(line, fresh, colon ? colon : end);
    if (colon == nullptr) return 0;
    line->colon_seen = true;
    members = colon + 1;
  } else if (line->carry_opens) {
    colon = data;
  }
  if (line->has_nul || line->listed) return 0;
  for (const char* from = members; from < end;) {
    const char* hit = find_member(from, end, user, user_size, filter);
    if (hit == nullptr) break;
    // The search reads the part's end as the line's: a member that
    // reaches it may go on in the next part.
    if (!last && hit + user_size == end) break;
    if (hit[-1] == kMemberSeparator || hit - 1 == colon) {
      line->listed = true;
      return 0;
    }
    from = hit + 1;
  }
  if (last) return 0;
  // A member that starts past this is undecided until the byte after it
  // is in; the byte before it goes too, as the search reads it.
  const char* undecided =
      static_cast<size_t>(end - members) > user_size ? end - user_size : members;
  line->carry_opens = undecided - 1 == colon;
  return static_cast<size_t>(end - (undecided - 1));
}

char* finish_line(StreamedLine* line, ReadAt read_at, void* source, int* error) {
  char* name = nullptr;
  if (line->listed && !line->has_nul) {
    if (line->name_at_offset) {
      name = read_name(*line, read_at, source, error);
    } else if (line->name_lost) {
      *error = ENOMEM;
    } else if (line->name == nullptr) {
      name = static_cast<char*>(g_try_malloc(1));  // the empty group name
      if (name == nullptr) *error = ENOMEM;
      if (name != nullptr) name[0] = '\0';
    } else {
      name = line->name;
      name[line->name_size] = '\0';
      line->name = nullptr;
    }
  }
  drop_line(line);
  return name;
}

void drop_line(StreamedLine* line) {
  g_free(line->name);
  *line = StreamedLine();
}

}  // namespace grelm
