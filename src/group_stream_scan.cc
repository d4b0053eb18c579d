#include "group_stream_scan.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "group_scan.h"

namespace grelm {
namespace {

LookupResult finish(GroupMatches* matches, LookupStatus status, int error = 0) {
  LookupResult result;
  if (status == LookupStatus::kNotListed && matches->found > 0) {
    result.groups = matches->names;
    result.status = LookupStatus::kListed;
    return result;
  }
  g_strfreev(matches->names);
  result.status = status;
  result.error = error;
  return result;
}

}  // namespace

LookupResult scan_group_stream(ReadChunk read, void* source, size_t buffer_size,
                               const char* user, size_t user_size) {
  GroupMatches matches;
  if (!can_be_member(user, user_size)) return finish(&matches, LookupStatus::kNotListed);
  size_t capacity = buffer_size;
  auto* buffer = static_cast<char*>(g_malloc(capacity));
  size_t held = 0;  // bytes of an unfinished line, at the buffer's start
  LookupStatus status = LookupStatus::kNotListed;
  int error = 0;
  for (;;) {
    if (held == capacity) {  // one line fills the buffer
      capacity *= 2;
      buffer = static_cast<char*>(g_realloc(buffer, capacity));
    }
    ssize_t n = read(source, buffer + held, capacity - held);
    if (n < 0) {
      status = LookupStatus::kUnreadable;
      error = errno;
      break;
    }
    if (n == 0) {
      // What is held is the file's last line, without a line feed.
      if (!scan_lines(buffer, held, user, user_size, &matches)) status = LookupStatus::kTooMany;
      break;
    }
    // Only the new bytes can hold a line feed: what was held had none.
    const char* fresh = buffer + held;
    held += static_cast<size_t>(n);
    auto* last_lf = static_cast<const char*>(memrchr(fresh, '\n', static_cast<size_t>(n)));
    if (last_lf == nullptr) continue;
    auto whole = static_cast<size_t>(last_lf + 1 - buffer);
    if (!scan_lines(buffer, whole, user, user_size, &matches)) {
      status = LookupStatus::kTooMany;
      break;
    }
    held -= whole;
    memmove(buffer, buffer + whole, held);
  }
  g_free(buffer);
  return finish(&matches, status, error);
}

}  // namespace grelm
