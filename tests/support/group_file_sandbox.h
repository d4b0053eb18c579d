// SPDX-License-Identifier: Apache-2.0
// Runs test code in a child process that sees a private, empty
// /etc/apache2, so the group lookup can be tested at its real path without
// touching the machine's /etc.
#ifndef GRELM_TEST_GROUP_FILE_SANDBOX_H
#define GRELM_TEST_GROUP_FILE_SANDBOX_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace grelm_test {

inline constexpr char kGroupFilePath[] = "/etc/apache2/group_auth";

struct SandboxRun {
  bool available = false;  // false: no private mount namespace here
  bool ok = false;         // the body ran and the child exited cleanly
  std::string reason;      // why it was unavailable or failed
  std::string output;      // what the body returned
};

// Moves the calling process, which must have only one thread, into a
// private mount namespace (and a user namespace when not root) where
// /etc/apache2 is an empty tmpfs. Returns "" or what failed.
std::string enter_private_etc();

// Forks; the child enters a private mount namespace (and a user namespace
// when not root), mounts a tmpfs on /etc/apache2, runs `body` and sends
// back the string it returns.
SandboxRun run_sandboxed(const std::function<std::string()>& body);

// For bodies: replace the group file (atomically, by rename) or remove it.
bool write_group_file(const std::string& contents);

// A lookup's answer, as the tests compare it: the names, or nullopt for NULL.
using Groups = std::optional<std::vector<std::string>>;
Groups lookup(const char* user);
std::string encode(const Groups& groups);
Groups decode(const std::string& text);
std::string describe(const Groups& groups);

}  // namespace grelm_test

// Skips the test where the machine allows no private mount namespace, and
// fails it where it should have (as root).
#define GRELM_REQUIRE_SANDBOX(run)                                          \
  do {                                                                      \
    if (!(run).available) {                                                 \
      if (geteuid() == 0) FAIL() << "as root: " << (run).reason;            \
      GTEST_SKIP() << (run).reason;                                         \
    }                                                                       \
    ASSERT_TRUE((run).ok) << (run).reason;                                  \
  } while (0)

#endif  // GRELM_TEST_GROUP_FILE_SANDBOX_H
