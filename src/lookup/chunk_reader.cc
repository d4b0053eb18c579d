// SPDX-License-Identifier: Apache-2.0
#include "lookup/chunk_reader.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "lookup/group_line.h"

namespace grelm {

ReadOutcome read_whole_lines(ReadChunk read, void* source, size_t buffer_size,
                             WholeLines consume, void* context) {
  size_t capacity = buffer_size;
  auto* buffer = static_cast<char*>(g_try_malloc(capacity));
  if (buffer == nullptr) return {ReadStatus::kFault, ENOMEM};
  size_t held = 0;  // bytes of an unfinished line, at the buffer's start
  ReadOutcome outcome;
  for (;;) {
    if (held == capacity) {  // one line fills the buffer
      size_t larger = 2 * capacity;
      auto* grown = static_cast<char*>(g_try_realloc(buffer, larger));
      if (grown == nullptr) {
        outcome = {ReadStatus::kFault, ENOMEM};
        break;
      }
      buffer = grown;
      capacity = larger;
    }
    ssize_t n = read(source, buffer + held, capacity - held);
    if (n < 0) {
      outcome.status = ReadStatus::kFault;
      outcome.error = errno;
      break;
    }
    if (n == 0) {
      // What is held is the file's last line, without a line feed.
      if (held > 0 && !consume(context, buffer, held)) outcome.status = ReadStatus::kStopped;
      break;
    }
    // Only the new bytes can hold a line feed: what was held had none.
    const char* fresh = buffer + held;
    held += static_cast<size_t>(n);
    auto* last_lf = static_cast<const char*>(memrchr(fresh, kLineEnd, static_cast<size_t>(n)));
    if (last_lf == nullptr) continue;
    auto whole = static_cast<size_t>(last_lf + 1 - buffer);
    if (!consume(context, buffer, whole)) {
      outcome.status = ReadStatus::kStopped;
      break;
    }
    held -= whole;
    memmove(buffer, buffer + whole, held);
  }
  g_free(buffer);
  return outcome;
}

}  // namespace grelm
