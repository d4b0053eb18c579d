// SPDX-License-Identifier: Apache-2.0
// grelm-entry: the group file as the grelm_entry library reads it, for the
// people who keep that file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/cli.h"
#include "cli/error_after_output.h"

namespace {

// Started with a standard descriptor closed, the program would open the
// group file or its new file there, and a message meant for standard error
// could land in it: each closed one is given /dev/null first.
bool standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!standard_descriptors_open()) return 2;
  FILE* err = grelm_tool::error_after_output(stdout);
  int status = grelm_tool::run(argc, argv, stdout, err != nullptr ? err : stderr,
                               isatty(STDERR_FILENO) == 1);
  if (err != nullptr) fclose(err);
  return status;
}
