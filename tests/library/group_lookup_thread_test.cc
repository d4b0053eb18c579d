// SPDX-License-Identifier: Apache-2.0
// Concurrent lookups while the group file is being replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

// Looks "a" up from eight threads while the main thread swaps the group file between two versions.
// The counters leave the sandbox as one string.
TEST(GroupLookupThreads, EveryAnswerIsFromOneWholeFile) {
  constexpr int kLookupThreads = 8;
  constexpr int kReplacements = 400;
  // No group lists "a" in both versions, so an answer mixed from the two, such as g1 with g4,
  // equals neither expected list and counts as wrong.
  const std::string first = "g1:a\ng2:b\n";
  const std::string second = "x:b\ng3:c,a\ng4:a\n";
  const Groups first_answer = std::vector<std::string>{"g1"};
  const Groups second_answer = std::vector<std::string>{"g3", "g4"};

  SandboxRun run = run_sandboxed([&] {
    write_group_file(first);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, saw_first{0}, saw_second{0}, lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kLookupThreads; ++t) {
      threads.emplace_back([&] {
        // Looking up before testing the flag gives each thread at least one lookup, so the total
        // reaches 8 even if done is set early.
        do {
          Groups answer = lookup("a");
          lookups++;
          if (answer == first_answer) {
            saw_first++;
          } else if (answer == second_answer) {
            saw_second++;
          } else {
            wrong++;
          }
        } while (!done.load());
      });
    }
    for (int i = 0; i < kReplacements; ++i) {
      if (!write_group_file(i % 2 ? first : second)) wrong++;
      std::this_thread::yield();
    }
    // Must come before the joins, since the threads loop until they see it.
    done = true;
    for (std::thread& t : threads) t.join();
    return "wrong " + std::to_string(wrong.load()) + ", saw both " +
           std::to_string(saw_first > 0 && saw_second > 0) + ", lookups " +
           std::to_string(lookups >= kLookupThreads);
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "wrong 0, saw both 1, lookups 1");
}

}  // namespace
}  // namespace grelm_test
