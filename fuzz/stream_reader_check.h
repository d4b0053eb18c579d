// SPDX-License-Identifier: Apache-2.0
// What the two stream-reader fuzz targets share: the input's first byte
// picks how many bytes each read() delivers (1 to 7, or all there are), the
// rest is the stream's text, and after one call per non-empty line the
// reader must report the end of a clean stream.
#ifndef GRELM_FUZZ_STREAM_READER_CHECK_H
#define GRELM_FUZZ_STREAM_READER_CHECK_H

#include <cstdint>
#include <string>

#include "models.h"
#include "test_streams.h"

namespace grelm_fuzz {

// `check_line(stream, line)` reads one record and holds it against the
// model of `line`; `reads_nothing(stream)` makes one more call.
template <typename CheckLine, typename ReadsNothing>
int check_stream_reader(const uint8_t* data, size_t size, CheckLine check_line,
                        ReadsNothing reads_nothing) {
  if (size == 0) return 0;
  size_t max_read = data[0] % 8 == 0 ? SIZE_MAX : data[0] % 8;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  grelm_test::StreamPtr stream = grelm_test::stream_of(text, {.max_read = max_read});
  for (const std::string& line : grelm_model::non_empty_lines(text)) {
    check_line(stream.get(), line);
  }
  grelm_model::require(reads_nothing(stream.get()));
  grelm_model::require(feof(stream.get()) && !ferror(stream.get()));
  return 0;
}

}  // namespace grelm_fuzz

#endif  // GRELM_FUZZ_STREAM_READER_CHECK_H
