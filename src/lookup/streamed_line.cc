// SPDX-License-Identifier: Apache-2.0
#include "lookup/streamed_line.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "lookup/group_line.h"
#include "lookup/member_search/member_search.h"

namespace grelm {
namespace {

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
    // No such line lists anyone.
    line->has_nul = true;
  }
  // The first colon that opens a member, if it is in this part.
  const char* colon = nullptr;
  const char* members = data + 1;  // past the carried byte before them
  if (!line->colon_seen) {
    colon = static_cast<const char*>(memchr(fresh, kNameEnd, fresh_size));
    // Only the name's length is kept: it is read again if the line lists
    // the user, so that no byte of a line is held while it may not.
    line->name_size += static_cast<size_t>((colon ? colon : end) - fresh);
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
    // Without the colon in this part, the list started in an earlier one,
    // and the part's first byte, carried over, opens no member here.
    if (is_member_at(colon ? colon + 1 : data, end, hit, user_size)) {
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
  if (line->listed && !line->has_nul) name = read_name(*line, read_at, source, error);
  *line = StreamedLine();
  return name;
}

}  // namespace grelm
