// SPDX-License-Identifier: Apache-2.0
// The one place where the library reads a caller's stream.
#ifndef GRELM_STREAM_LINE_READER_H
#define GRELM_STREAM_LINE_READER_H

#include <cstddef>
#include <cstdio>

namespace grelm {

// A line holds at most this many bytes with its line feed; an unterminated
// last line is held to the same number of bytes.
inline constexpr size_t kMaxLineBytes = (size_t{1} << 30) - 1;

// Bytes of a line as they stand in a LineBuffer: no line feed, no NUL.
struct Line {
  const char* data;
  size_t size;
};

// Storage for one line. Lines that fit `inline_bytes` (the common case) cost
// no heap at all; a longer line moves to a GLib buffer that lives until the
// LineBuffer goes out of scope, so parsers can copy fields straight out of it.
class LineBuffer {
 public:
  static constexpr size_t kInlineBytes = 256;

  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer();

 private:
  friend bool read_line(FILE* stream, LineBuffer& buffer, Line* line);
  char inline_bytes_[kInlineBytes];
  char* heap_ = nullptr;
};

// Reads the next non-empty line of `stream` into `buffer` and points `line`
// at it, without its line feed. Returns false at the end of the stream, on a
// read error, and for a refused line: one over kMaxLineBytes, or one holding
// a NUL byte. A refused line is consumed up to and including its line feed,
// so the stream then stands at the start of the following line.
bool read_line(FILE* stream, LineBuffer& buffer, Line* line);

}  // namespace grelm

#endif  // GRELM_STREAM_LINE_READER_H
