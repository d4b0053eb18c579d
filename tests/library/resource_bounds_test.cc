// SPDX-License-Identifier: Apache-2.0
// A line far larger than the process may map is refused without holding it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include "records.h"
#include "sanitized.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

// A forked child caps its own address space, reads a generated stream whose first line exceeds the
// cap, and reports the outcome as its exit code, so the limit never binds the parent.
constexpr rlim_t kAddressSpace = rlim_t{3} << 30;
constexpr size_t kLineBytes = size_t{4} << 30;

enum ChildResult { kAsExpected = 0, kLongLineNotRefused = 1, kNextLineWrong = 2 };

TEST(ResourceBounds, FourGibLineUnderAThreeGibAddressSpaceLimit) {
  if (kSanitized || RUNNING_ON_VALGRIND) {
    GTEST_SKIP() << "sanitizers and valgrind reserve more address space than the limit";
  }
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{kAddressSpace, kAddressSpace};
    // 3 lies outside ChildResult, so a limit that could not be set is not taken for a reader's
    // result.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    StreamPtr stream = generated_stream("a:", 'x', kLineBytes, "\nnext:1\n");
    if (next_entry(stream.get()) != kRefused) _exit(kLongLineNotRefused);
    // Passes only if the refusal consumed the long line up to its line feed.
    if (next_entry(stream.get()) != Entry{"next", "1", std::nullopt}) _exit(kNextLineWrong);
    _exit(kAsExpected);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // WEXITSTATUS means something only after a normal exit, not death by a signal.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died, status " << status;
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected);
}

}  // namespace
}  // namespace grelm_test
