// SPDX-License-Identifier: Apache-2.0
// Entry lines: name:value or name:value:extra.
#include <glib.h>

#include <cstring>

#include "copy_bytes.h"
#include "grelm_entry.h"
#include "stream/line_reader.h"

using grelm::copy_range;

// Turns one line of a stream into a heap entry and frees such entries. A line needs one or two
// colons; any other count returns null with the line already consumed, the same result as at the
// end of the stream.
extern "C" GrelmEntry* grelm_entry_get(FILE* stream) {
  grelm::LineBuffer buffer;
  grelm::Line line;
  if (!grelm::read_line(stream, buffer, &line)) return nullptr;

  const char* end = line.data + line.size;
  auto* first = static_cast<const char*>(memchr(line.data, ':', line.size));
  if (first == nullptr) return nullptr;
  auto* second = static_cast<const char*>(memchr(first + 1, ':', end - first - 1));
  if (second != nullptr && memchr(second + 1, ':', end - second - 1) != nullptr) {
    return nullptr;  // three colons or more
  }

  auto* entry = g_new(GrelmEntry, 1);
  entry->name = copy_range(line.data, first);
  if (second == nullptr) {
    entry->value = copy_range(first + 1, end);
    // Null marks a missing field: "a:b" ends here, while "a:b:" copies an empty range instead.
    entry->extra = nullptr;
  } else {
    entry->value = copy_range(first + 1, second);
    entry->extra = copy_range(second + 1, end);
  }
  return entry;
}

extern "C" void grelm_entry_free(GrelmEntry* entry) {
  if (entry == nullptr) return;
  g_free(entry->name);
  g_free(entry->value);
  // g_free ignores null, so a two-field entry needs no check.
  g_free(entry->extra);
  g_free(entry);
}
