// SPDX-License-Identifier: Apache-2.0
// Streams for the reader tests: in-memory text, chunked delivery, read
// errors, and generated lines too long to keep in a test's memory.
#ifndef GRELM_TEST_STREAMS_H
#define GRELM_TEST_STREAMS_H

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace grelm_test {

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using StreamPtr = std::unique_ptr<FILE, FileCloser>;

// How a cookie stream hands its bytes to stdio.
struct Delivery {
  size_t max_read = SIZE_MAX;      // bytes per read() at most
  size_t fail_after = SIZE_MAX;    // fail once this many were read
  int error = EIO;                 // with this errno
};

// A stream over a copy of `text`, NUL bytes included.
StreamPtr stream_of(const std::string& text, Delivery delivery = {});

// A temporary file holding `text`, opened for reading at its start.
StreamPtr file_of(const std::string& text);

// `head`, then `count` copies of `byte`, then `tail`, made on the fly so
// that a test can read lines far larger than it could hold. With an
// `end_error`, reads past the tail fail with that errno instead of ending.
StreamPtr generated_stream(const std::string& head, char byte, size_t count,
                           const std::string& tail, int end_error = 0);

// The stream kinds every table of reader cases runs over.
enum class StreamKind { kFile, kByteAtATime };
StreamPtr open_stream(StreamKind kind, const std::string& text);
const char* kind_name(StreamKind kind);

// Names parameterised tests after the stream kind they ran over.
struct StreamKindLabel {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param == StreamKind::kFile ? "File" : "ByteAtATime";
  }
};

// Printable form of test input for failure messages.
std::string escaped(const std::string& text);

}  // namespace grelm_test

#endif  // GRELM_TEST_STREAMS_H
