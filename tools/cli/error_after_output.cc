// SPDX-License-Identifier: Apache-2.0
#include "cli/error_after_output.h"

#include <unistd.h>

#include "io/retry_interrupted.h"

namespace grelm_tool {
namespace {

// Makes a write-only stream whose cookie is `out`: each write to it first flushes `out`, then
// sends the bytes to descriptor 2.
ssize_t write_after_output(void* cookie, const char* data, size_t size) {
  fflush(static_cast<FILE*>(cookie));
  return grelm::write_full(STDERR_FILENO, data, size) == 0 ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

FILE* error_after_output(FILE* out) {
  cookie_io_functions_t calls = {};
  calls.write = write_after_output;
  FILE* err = fopencookie(out, "w", calls);
  // With a buffer, messages would wait in the stream, and the flush of `out` with them.
  if (err != nullptr) setvbuf(err, nullptr, _IONBF, 0);
  return err;
}

}  // namespace grelm_tool
