// SPDX-License-Identifier: Apache-2.0
#include "cli/standard_input_copy.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "io/retry_interrupted.h"

namespace grelm_tool {

// Copies standard input into an anonymous memory file and offers a /proc/self/fd path to it.
// read_all() must have returned 0 before path() is of use, and the path lasts only until this
// destructor closes the descriptor.
StandardInputCopy::~StandardInputCopy() {
  if (fd_ >= 0) close(fd_);
}

int StandardInputCopy::read_all() {
  fd_ = memfd_create("grelm-entry-standard-input", MFD_CLOEXEC);
  if (fd_ < 0) return errno;
  // Opening this path starts at offset 0, though fd_ itself stands at the end after the writes.
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  char buffer[65536];
  for (;;) {
    ssize_t got = grelm::retry_interrupted([&] { return read(STDIN_FILENO, buffer, sizeof buffer); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int error = grelm::write_full(fd_, buffer, static_cast<size_t>(got)); error != 0) {
      return error;
    }
  }
}

}  // namespace grelm_tool
