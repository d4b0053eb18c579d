// SPDX-License-Identifier: Apache-2.0
#include "stream/line_reader.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

namespace grelm {
namespace {

// fgets() reports no byte count, so a NUL inside the text cannot be told
// from the terminator by looking forward. Filling the destination first with
// a non-zero byte makes the terminator the last NUL in it.
constexpr char kFill = '\x7f';

// The most that one fgets() call reads into a long line's buffer.
constexpr size_t kChunkBytes = 64 * 1024;

struct Chunk {
  size_t size;    // bytes fgets() stored, NULs included; 0 when it read none
  bool has_nul;   // a NUL byte among them
  bool ends_line; // the last of them is the line feed
};

// Reads at most `capacity` - 1 bytes with one fgets() call.
Chunk read_chunk(FILE* stream, char* dst, size_t capacity) {
  memset(dst, kFill, capacity);
  if (fgets(dst, static_cast<int>(capacity), stream) == nullptr) {
    return {0, false, false};
  }
  size_t text = strlen(dst);
  if (text != 0 && dst[text - 1] == '\n') {
    // fgets() stops at the first line feed, so no NUL can precede it.
    return {text, false, true};
  }
  auto* terminator = static_cast<const char*>(memrchr(dst, '\0', capacity));
  size_t size = static_cast<size_t>(terminator - dst);
  return {size, size != text, size != 0 && dst[size - 1] == '\n'};
}

// True when the chunk filled its destination, so the line may go on.
bool filled(const Chunk& chunk, size_t capacity) {
  return chunk.size == capacity - 1;
}

// Consumes the rest of a refused line, through its line feed, holding no
// more of it than one small buffer at a time.
bool skip_rest_of_line(FILE* stream, char* scratch, size_t capacity) {
  for (;;) {
    Chunk chunk = read_chunk(stream, scratch, capacity);
    if (chunk.size == 0 || chunk.ends_line) return false;
  }
}

// A chunk stopped short of both the line feed and its buffer's end: the
// stream ended, or reading it failed. Only the first leaves a usable line.
bool ended_cleanly(FILE* stream) { return ferror(stream) == 0; }

}  // namespace

LineBuffer::~LineBuffer() { g_free(heap_); }

bool read_line(FILE* stream, LineBuffer& buffer, Line* line) {
  char* first = buffer.inline_bytes_;
  constexpr size_t kFirst = LineBuffer::kInlineBytes;
  Chunk chunk;
  do {
    chunk = read_chunk(stream, first, kFirst);
    if (chunk.size == 0) return false;
  } while (chunk.ends_line && chunk.size == 1);  // empty lines are skipped

  if (chunk.has_nul) {
    return chunk.ends_line || !filled(chunk, kFirst)
               ? false
               : skip_rest_of_line(stream, first, kFirst);
  }
  if (chunk.ends_line) {
    *line = {first, chunk.size - 1};
    return true;
  }
  if (!filled(chunk, kFirst)) {
    if (!ended_cleanly(stream)) return false;
    *line = {first, chunk.size};
    return true;
  }

  // A long line: carry on in a heap buffer that doubles as the line grows,
  // reading at most kChunkBytes at a time so that the fill before each read
  // touches memory that the read is about to use anyway.
  size_t capacity = 2 * kFirst;
  size_t size = chunk.size;
  buffer.heap_ = static_cast<char*>(g_malloc(capacity));
  memcpy(buffer.heap_, first, size);
  for (;;) {
    if (capacity - size == 1) {  // full, but for the terminator
      if (capacity > kMaxLineBytes) {
        // Full at the cap. Only the end of the stream, right here, leaves
        // the line within it; anything more refuses it.
        chunk = read_chunk(stream, first, kFirst);
        if (chunk.size == 0 && ended_cleanly(stream)) break;
        if (chunk.size == 0 || chunk.ends_line) return false;
        return skip_rest_of_line(stream, first, kFirst);
      }
      capacity *= 2;
      buffer.heap_ = static_cast<char*>(g_realloc(buffer.heap_, capacity));
    }
    size_t room = std::min(capacity - size, kChunkBytes);
    chunk = read_chunk(stream, buffer.heap_ + size, room);
    if (chunk.size == 0) {
      // The stream ended right after a full chunk: an unterminated last line.
      if (!ended_cleanly(stream)) return false;
      break;
    }
    size += chunk.size;
    if (chunk.has_nul) {
      return chunk.ends_line || !filled(chunk, room)
                 ? false
                 : skip_rest_of_line(stream, first, kFirst);
    }
    if (chunk.ends_line) {
      size -= 1;
      break;
    }
    if (!filled(chunk, room)) {
      if (!ended_cleanly(stream)) return false;
      break;
    }
  }
  *line = {buffer.heap_, size};
  return true;
}

}  // namespace grelm
