// SPDX-License-Identifier: Apache-2.0
#include "lock_holding_child.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace grelm_test {
namespace {

// Two pipes keep the test and its child in step. The child takes the lock, sends one byte on
// ready, then blocks on held until the parent closes its end in release(), which also reaps the
// child unless that is already done.
void reap(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

LockHoldingChild::LockHoldingChild(const std::string& path, const char* name, Kind kind) {
  int ready[2], held[2];
  if (pipe(ready) != 0) return;
  if (pipe(held) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(held[1]);
    if (name != nullptr) prctl(PR_SET_NAME, name, 0, 0, 0);
    if (kind != Kind::kNothing) {
      int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    }
    // A flock() belongs to the open file, which fork() shares, so the grandchild keeps the lock
    // after this exit.
    if (kind == Kind::kGone && fork() != 0) _exit(0);
    char byte = 'l';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    close(ready[1]);
    // Until the test closes its end, or ends.
    while (read(held[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  // With this copy closed, a child that exits early gives end of file below, not an endless wait.
  close(ready[1]);
  close(held[0]);
  release_ = held[1];
  char byte;
  ready_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (kind == Kind::kGone && pid_ > 0) {
    reap(pid_);
    waited_ = true;
  }
}

void LockHoldingChild::release() {
  if (release_ >= 0) close(release_);
  release_ = -1;
  if (pid_ > 0 && !waited_) reap(pid_);
  waited_ = true;
}

LockHoldingChild::~LockHoldingChild() { release(); }

}  // namespace grelm_test
