// SPDX-License-Identifier: Apache-2.0
#include "lookup/chunked_lookup.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lookup/group_line.h"
#include "lookup/line_scan.h"
#include "lookup/streamed_line.h"

namespace grelm {
namespace {

struct Lookup {
  // Member by member: built as an aggregate, the whole object is zeroed
  // first, the filter's table of counts included, which is left unset.
  Lookup(const char* user_name, size_t user_name_size, ReadAt read_again, void* read_from)
      : user(user_name), user_size(user_name_size), read_at(read_again), source(read_from) {}

  const char* user;
  size_t user_size;
  ReadAt read_at;
  void* source;
  GroupMatches matches;
  // Within a line longer than the buffer, read on as it streams.
  bool streaming = false;
  StreamedLine line;
  int name_error = 0;  // why the name of a line that listed the user was not had

  // Streams the line that fills the buffer, which starts at `offset`.
  size_t start_streaming(const char* buffer, const char* end, uint64_t offset) {
    streaming = true;
    line.offset = offset;
    return scan_part(buffer, buffer, end, false);
  }

  size_t scan_part(const char* data, const char* fresh, const char* end, bool last) {
    return scan_line_part(&line, data, fresh, end, last, user, user_size, &matches.filter);
  }

  ScanStatus end_streamed_line() {
    streaming = false;
    int error = 0;
    char* name = finish_line(&line, read_at, source, &error);
    if (error != 0) {
      name_error = error;
      return add_group(&matches, nullptr);
    }
    return name ? add_group(&matches, name) : ScanStatus::kGoOn;
  }

  ScanStatus scan_whole_lines(const char* data, size_t size) {
    return scan_lines(data, size, user, user_size, &matches);
  }
};

}  // namespace

size_t smallest_lookup_buffer(size_t user_size) { return user_size + kCarryBeyondUser + 1; }

SourceResult lookup_in_stream(ReadChunk read, ReadAt read_at, void* source, size_t buffer_size,
                              const char* user, size_t user_size) {
  if (!can_be_member(user, user_size)) return SourceResult();
  size_t capacity = std::max(buffer_size, smallest_lookup_buffer(user_size));
  auto* buffer = static_cast<char*>(g_try_malloc(capacity));
  if (buffer == nullptr) return {nullptr, SourceStatus::kUnreadable, ENOMEM};
  SourceResult result =
      lookup_in_buffer(read, read_at, source, buffer, capacity, user, user_size);
  g_free(buffer);
  return result;
}

SourceResult lookup_in_buffer(ReadChunk read, ReadAt read_at, void* source, char* buffer,
                              size_t capacity, const char* user, size_t user_size) {
  SourceResult result;
  Lookup lookup(user, user_size, read_at, source);
  size_t held = 0;     // bytes at the buffer's start with no line feed
  uint64_t base = 0;   // where the buffer's start is in the source
  ScanStatus status = ScanStatus::kGoOn;
  int fault = 0;
  for (;;) {
    ssize_t n = read(source, buffer + held, capacity - held);
    if (n < 0) {
      fault = errno;
      break;
    }
    const char* fresh = buffer + held;
    const char* end = fresh + n;
    if (n == 0) {
      // What is held is the file's last line, without a line feed.
      if (lookup.streaming) {
        lookup.scan_part(buffer, end, end, true);
        status = lookup.end_streamed_line();
      } else if (held > 0) {
        status = lookup.scan_whole_lines(buffer, held);
      }
      break;
    }
    const char* lines = buffer;  // where the whole lines in the buffer start
    if (lookup.streaming) {
      auto* lf = static_cast<const char*>(memchr(fresh, kLineEnd, static_cast<size_t>(n)));
      if (lf == nullptr) {
        size_t carry = lookup.scan_part(buffer, fresh, end, false);
        base += static_cast<uint64_t>(end - carry - buffer);
        memmove(buffer, end - carry, carry);
        held = carry;
        continue;
      }
      lookup.scan_part(buffer, fresh, lf, true);
      status = lookup.end_streamed_line();
      if (status != ScanStatus::kGoOn) break;
      lines = fresh = lf + 1;
    }
    // Only the new bytes can hold a line feed: what was held had none.
    auto* last_lf =
        static_cast<const char*>(memrchr(fresh, kLineEnd, static_cast<size_t>(end - fresh)));
    const char* tail = lines;
    if (last_lf != nullptr) {
      status = lookup.scan_whole_lines(lines, static_cast<size_t>(last_lf + 1 - lines));
      if (status != ScanStatus::kGoOn) break;
      tail = last_lf + 1;
    }
    held = static_cast<size_t>(end - tail);
    if (held == capacity) {
      // One line fills the buffer: from here on it streams past.
      held = lookup.start_streaming(buffer, end, base);
      tail = end - held;
    }
    base += static_cast<uint64_t>(tail - buffer);
    // Most reads end on a line feed, which leaves nothing to carry.
    if (held > 0) memmove(buffer, tail, held);
  }
  if (fault == 0 && status == ScanStatus::kGoOn && lookup.matches.found > 0) {
    result.groups = lookup.matches.names;
    result.status = SourceStatus::kListed;
    return result;
  }
  g_strfreev(lookup.matches.names);  // add_group() emptied it for the others
  if (status == ScanStatus::kTooMany) result.status = SourceStatus::kTooMany;
  if (status == ScanStatus::kNoMemory) fault = lookup.name_error ? lookup.name_error : ENOMEM;
  if (fault != 0) {
    result.status = SourceStatus::kUnreadable;
    result.error = fault;
  }
  return result;
}

}  // namespace grelm
