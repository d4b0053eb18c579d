/*
 * Looks a user up in a source read chunk by chunk. read_whole_lines() gathers bytes in one buffer
 * and passes on stretches of whole lines, while lookup_in_stream() has scan_stretch() collect the
 * matches of successive stretches in one Lookup. Matches become an answer only once the source has
 * been read to its end, so a fault midway discards those already found.
 */
#include "group_stream_scan.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

#include "group_line.h"
#include "group_scan.h"

namespace grelm {

ReadOutcome read_whole_lines(ReadChunk read, void* source, size_t buffer_size,
                             WholeLines consume, void* context) {
  size_t capacity = buffer_size;
  auto* buffer = static_cast<char*>(g_malloc(capacity));
  size_t held = 0;  // bytes of an unfinished line, at the buffer's start
  ReadOutcome outcome;
  for (;;) {
    // Without room to spare, the read below would ask for 0 bytes, and its 0 would pass for the
    // file's end.
    if (held == capacity) {  // one line fills the buffer
      capacity *= 2;
      buffer = static_cast<char*>(g_realloc(buffer, capacity));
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
    // With "ab" held and "c\nde" just read, `whole` is 4: "abc\n" is handed on, and "de" moves to
    // the front with `held` at 2.
    auto whole = static_cast<size_t>(last_lf + 1 - buffer);
    if (!consume(context, buffer, whole)) {
      outcome.status = ReadStatus::kStopped;
      break;
    }
    held -= whole;
    // The two ranges can overlap, hence memmove(). It overwrites what `consume` was shown, so a
    // consumer must copy whatever it keeps.
    memmove(buffer, buffer + whole, held);
  }
  g_free(buffer);
  return outcome;
}

namespace {

struct Lookup {
  const char* user;
  size_t user_size;
  GroupMatches matches;
};

bool scan_stretch(void* context, const char* data, size_t size) {
  auto* lookup = static_cast<Lookup*>(context);
  return scan_lines(data, size, lookup->user, lookup->user_size, &lookup->matches);
}

}  // namespace

LookupResult lookup_in_stream(ReadChunk read, void* source, size_t buffer_size,
                              const char* user, size_t user_size) {
  LookupResult result;
  if (!can_be_member(user, user_size)) return result;
  Lookup lookup{user, user_size, GroupMatches()};
  ReadOutcome outcome = read_whole_lines(read, source, buffer_size, scan_stretch, &lookup);
  // The names pass to the caller here and are freed on the other paths. Reaching the end with none
  // found leaves the default kNotListed.
  if (outcome.status == ReadStatus::kEnd && lookup.matches.found > 0) {
    result.groups = lookup.matches.names;
    result.status = LookupStatus::kListed;
    return result;
  }
  g_strfreev(lookup.matches.names);  // scan_lines() emptied it for kStopped
  if (outcome.status == ReadStatus::kStopped) result.status = LookupStatus::kTooMany;
  if (outcome.status == ReadStatus::kFault) {
    result.status = LookupStatus::kUnreadable;
    result.error = outcome.error;
  }
  return result;
}

}  // namespace grelm
