// SPDX-License-Identifier: Apache-2.0
#include "whole/file_lines.h"

#include <cstring>

#include "io/retry_interrupted.h"

namespace grelm_tool {

// Cuts bytes into lines as views without copying them, and reads a whole descriptor into a string;
// "a\nb" gives "a" with its line feed and "b" without.
std::vector<TextLine> text_lines(std::string_view file) {
  std::vector<TextLine> lines;
  for (size_t at = 0; at < file.size();) {
    size_t lf = file.find('\n', at);
    if (lf == std::string_view::npos) {
      lines.push_back({file.substr(at), false});
      break;
    }
    lines.push_back({file.substr(at, lf - at), true});
    at = lf + 1;
  }
  return lines;
}

int read_whole(int fd, std::string* bytes) {
  bytes->clear();
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    size_t had = bytes->size();
    bytes->resize(had + kChunk);
    grelm::FullRead got = grelm::pread_full(fd, bytes->data() + had, kChunk, had);
    bytes->resize(had + got.size);
    if (got.error != 0) return got.error;
    // A short chunk is the end; a file of exactly 64 KiB takes a second read that gets nothing.
    if (got.size < kChunk) return 0;
  }
}

}  // namespace grelm_tool
