// SPDX-License-Identifier: Apache-2.0
// The lookup's use of file descriptors: none left behind, none inherited.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

int open_descriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the directory's own
}

TEST(GroupLookupDescriptors, NoneLeftOpenOnAnyPath) {
  SandboxRun run = run_sandboxed([] {
    int before = open_descriptors();
    for (int round = 0; round < 50; ++round) {
      unlink(kGroupFilePath);
      lookup("a");  // missing
      mkdir(kGroupFilePath, 0755);
      lookup("a");  // a directory
      rmdir(kGroupFilePath);
      write_group_file("");
      lookup("a");
      write_group_file("g1:a\ng2:a\ng3:a\ng4:a\ng5:a\n");
      lookup("a");  // too many groups
      lookup("b");  // in none
      write_group_file("g1:a\n");
      lookup("a");
      lookup("");
    }
    return std::to_string(before) + " " + std::to_string(open_descriptors());
  });
  GRELM_REQUIRE_SANDBOX(run);
  size_t space = run.output.find(' ');
  ASSERT_NE(space, std::string::npos) << run.output;
  EXPECT_EQ(run.output.substr(0, space), run.output.substr(space + 1));
}

// Daemons close standard input, so the lookup's open() may well return 0:
// that is a descriptor like any other, to be used and then given back,
// whatever errno held when the lookup began (a caller's EINTR included).
TEST(GroupLookupDescriptors, DescriptorZeroIsUsedAndGivenBack) {
  SandboxRun run = run_sandboxed([] {
    if (!write_group_file("admins:alice,bob\nstaff:alice\n")) return std::string("write failed");
    close(STDIN_FILENO);
    std::string out;
    for (int stale_errno : {0, EINTR}) {
      for (const char* user : {"alice", "bob", "carol", "alice"}) {
        int before = open_descriptors();
        errno = stale_errno;
        out += describe(lookup(user));
        out += fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF ? " free" : " held";
        out += open_descriptors() == before ? "; " : " and another left open; ";
      }
    }
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  std::string each = "[\"admins\", \"staff\"] free; [\"admins\"] free; NULL free; "
                     "[\"admins\", \"staff\"] free; ";
  EXPECT_EQ(run.output, each + each);
}

}  // namespace
}  // namespace grelm_test
