// SPDX-License-Identifier: Apache-2.0
// The bounded retry of interrupted calls, and the whole write and read on
// it, as the lookup and the command rely on them.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "io/retry_interrupted.h"

namespace grelm_test {
namespace {

TEST(RetryInterrupted, RetriesOnlyEintrAndOnlySoOften) {
  struct Case {
    int interruptions;  // EINTR failures before the call's own outcome
    int outcome;        // >= 0: its result; < 0: the errno it fails with
    int result;
    int error;
    int calls;
  } cases[] = {
      {0, 7, 7, 0, 1},
      {3, 7, 7, 0, 4},
      {0, -EIO, -1, EIO, 1},  // another fault is the caller's at once
      {2, -EAGAIN, -1, EAGAIN, 3},
      {grelm::kInterruptedTries - 1, 0, 0, 0, grelm::kInterruptedTries},
      // A call that is always interrupted gives up with EINTR.
      {1000, 7, -1, EINTR, grelm::kInterruptedTries},
  };
  for (const Case& c : cases) {
    int calls = 0;
    errno = 0;
    int result = grelm::retry_interrupted([&] {
      if (calls++ < c.interruptions) {
        errno = EINTR;
        return -1;
      }
      if (c.outcome >= 0) return c.outcome;
      errno = -c.outcome;
      return -1;
    });
    int error = errno;
    EXPECT_EQ(result, c.result) << c.interruptions << " " << c.outcome;
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(calls, c.calls) << c.interruptions << " " << c.outcome;
  }
}

class WholeIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/grelm-retry-XXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    unlink(name);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  int fd_ = -1;
};

TEST_F(WholeIo, WritesAllAndReadsBackToTheFilesEnd) {
  std::string text(300 * 1024, 'x');
  for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(grelm::write_full(fd_, text.data(), text.size()), 0);
  std::string back(text.size() + 10, '\0');
  grelm::FullRead got = grelm::pread_full(fd_, back.data(), back.size(), 0);
  EXPECT_EQ(got.error, 0);
  ASSERT_EQ(got.size, text.size());  // the file ended first
  EXPECT_EQ(back.substr(0, got.size), text);
  got = grelm::pread_full(fd_, back.data(), 5, text.size() - 2);
  EXPECT_EQ(got.size, 2u);
  EXPECT_EQ(got.error, 0);
  got = grelm::pread_full(fd_, back.data(), 5, text.size() + 100);
  EXPECT_EQ(got.size, 0u);
}

TEST_F(WholeIo, FaultsGiveTheirErrno) {
  EXPECT_EQ(grelm::write_full(-1, "x", 1), EBADF);
  char byte;
  EXPECT_EQ(grelm::pread_full(-1, &byte, 1, 0).error, EBADF);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(grelm::pread_full(pipe_fds[0], &byte, 1, 0).error, ESPIPE);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_EQ(grelm::write_full(full, "x", 1), ENOSPC);
    close(full);
  }
  // Nothing to write is no fault, even where a write would fail.
  EXPECT_EQ(grelm::write_full(-1, "", 0), 0);
}

}  // namespace
}  // namespace grelm_test
