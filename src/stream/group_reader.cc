// SPDX-License-Identifier: Apache-2.0
// Group lines read from a stream: name:member,member,...
#include <glib.h>

#include <cstring>

#include "copy_bytes.h"
#include "grelm_entry.h"
#include "stream/line_reader.h"

using grelm::copy_range;

namespace {

size_t count_byte(const char* begin, const char* end, char byte) {
  size_t count = 0;
  while (auto* hit = static_cast<const char*>(memchr(begin, byte, end - begin))) {
    ++count;
    begin = hit + 1;
  }
  return count;
}

// The members of a non-empty list, one allocation for the vector: a list
// with n commas names n + 1 members, some of which may be empty.
char** split_members(const char* begin, const char* end) {
  size_t count = count_byte(begin, end, ',') + 1;
  auto** members = g_new(char*, count + 1);
  for (size_t i = 0; i + 1 < count; ++i) {
    auto* comma = static_cast<const char*>(memchr(begin, ',', end - begin));
    members[i] = copy_range(begin, comma);
    begin = comma + 1;
  }
  members[count - 1] = copy_range(begin, end);
  members[count] = nullptr;
  return members;
}

}  // namespace

extern "C" GrelmEntryGroup* grelm_entry_get_group(FILE* stream) {
  grelm::LineBuffer buffer;
  grelm::Line line;
  if (!grelm::read_line(stream, buffer, &line)) return nullptr;

  const char* end = line.data + line.size;
  auto* colon = static_cast<const char*>(memchr(line.data, ':', line.size));
  if (colon == nullptr || memchr(colon + 1, ':', end - colon - 1) != nullptr) {
    return nullptr;
  }

  auto* group = g_new(GrelmEntryGroup, 1);
  group->name = copy_range(line.data, colon);
  group->members = colon + 1 == end ? g_new0(char*, 1) : split_members(colon + 1, end);
  return group;
}

extern "C" void grelm_entry_free_group(GrelmEntryGroup* group) {
  if (group == nullptr) return;
  g_free(group->name);
  g_strfreev(group->members);
  g_free(group);
}
