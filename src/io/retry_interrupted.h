// SPDX-License-Identifier: Apache-2.0
// System calls retried when a signal interrupts them, and whole reads and
// writes built on them, for the lookup and the maintainers' command alike.
//
// The retry is bounded: a signal now and then is retried, but a file
// system that keeps failing a call with EINTR, or a storm of signals,
// never holds the caller in a loop. A web server's worker runs the lookup,
// and must get an answer, a fault at worst, in bounded time.
#ifndef GRELM_IO_RETRY_INTERRUPTED_H
#define GRELM_IO_RETRY_INTERRUPTED_H

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace grelm {

// A call interrupted this many times in a row gives up with EINTR.
inline constexpr int kInterruptedTries = 8;

// `call()`, a system call's wrapper that returns a negative number with
// errno set on failure, called again while it fails with EINTR, at most
// kInterruptedTries times in all. Returns its last result; errno is the
// last call's where that failed.
template <typename Call>
auto retry_interrupted(Call call) {
  decltype(call()) result = -1;
  for (int tries = 0; tries < kInterruptedTries; ++tries) {
    result = call();
    if (result >= 0 || errno != EINTR) break;
  }
  return result;
}

// Writes all `size` bytes at `data` to `fd`, however short each write():
// 0, or the errno of the write that failed. A write() that takes nothing
// would loop for ever, and means that the disk is full: ENOSPC.
inline int write_full(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = retry_interrupted([&] { return write(fd, data, size); });
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// What a whole read got: `size` bytes, fewer only where the file ended
// first (error 0) or a read() failed (its errno).
struct FullRead {
  size_t size = 0;
  int error = 0;
};

// Reads `size` bytes at `offset` of `fd` into `into`, however short each
// pread(), until they are all in, the file ends, or a pread() fails.
inline FullRead pread_full(int fd, char* into, size_t size, uint64_t offset) {
  FullRead got;
  while (got.size < size) {
    ssize_t n = retry_interrupted([&] {
      return pread(fd, into + got.size, size - got.size, static_cast<off_t>(offset + got.size));
    });
    if (n < 0) {
      got.error = errno;
      break;
    }
    if (n == 0) break;
    got.size += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace grelm

#endif  // GRELM_IO_RETRY_INTERRUPTED_H
