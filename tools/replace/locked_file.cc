// SPDX-License-Identifier: Apache-2.0
#include "replace/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "io/retry_interrupted.h"
#include "replace/file_identity.h"
#include "replace/lock_holder.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

void pause_briefly(long milliseconds) {
  struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
  grelm::retry_interrupted([&] { return nanosleep(&delay, &delay); });
}

double seconds_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "waiting for the lock held by process 1234 (vim)".
std::string waiting_words(const LockHolder& holder) {
  if (holder.pid == 0) return "waiting for another editor's lock";
  std::string words = "waiting for the lock held by process " + std::to_string(holder.pid);
  return holder.command.empty() ? words : words + " (" + holder.command + ")";
}

// "another editor (process 1234, vim) has held its lock for 30 seconds".
std::string given_up_words(const LockHolder& holder, int wait_seconds) {
  std::string words = "another editor";
  if (holder.pid != 0) {
    words += " (process " + std::to_string(holder.pid);
    if (!holder.command.empty()) words += ", " + holder.command;
    words += ")";
  }
  if (wait_seconds <= 0) return words + " holds its lock; --wait SECONDS waits for it";
  return words + " has held its lock for " + std::to_string(wait_seconds) +
         (wait_seconds == 1 ? " second" : " seconds") + "; --wait SECONDS waits longer";
}

}  // namespace

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
}

Fault lock_target(const EditTarget& target, LockedFile* file, int wait_seconds,
                  const std::function<void(const std::string&)>& waiting) {
  double deadline = seconds_now() + wait_seconds;
  bool told = false;
  if (file->dir_fd_ < 0) {
    file->dir_fd_ = open(target.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // A missing directory holds a missing file; creating it says why not.
    if (file->dir_fd_ < 0)
      return errno == ENOENT ? Fault()
                             : Fault{"cannot open its directory " + escaped(target.dir), errno};
  }
  for (;;) {
    if (file->fd_ >= 0) close(file->fd_);
    // O_NONBLOCK: a FIFO put at the path must not hang the command.
    // O_NOFOLLOW: a link put there since it was resolved is not followed.
    int fd = grelm::retry_interrupted([&] {
      return openat(file->dir_fd_, target.base.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    });
    file->fd_ = fd;
    if (fd < 0 && errno == ELOOP) {
      return {"it was made a symbolic link while it was being opened; run the command again", 0};
    }
    if (fd < 0) return errno == ENOENT ? Fault() : Fault{"cannot open it", errno};
    if (fstat(fd, &file->status_) != 0) return {"cannot read its status", errno};
    if (S_ISDIR(file->status_.st_mode)) return {"cannot edit it", EISDIR};
    if (!S_ISREG(file->status_.st_mode)) return {"not a regular file, so it cannot be replaced", 0, Fault::Kind::kOldFileStays, error_code::kNotRegular};
    // Polled rather than blocking, so that the wait has an end without a
    // timer signal.
    long pause = 1;
    while (grelm::retry_interrupted([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      if (errno != EWOULDBLOCK) return {"cannot lock it", errno};
      if (wait_seconds <= 0 || seconds_now() > deadline) {
        return {given_up_words(lock_holder(file->status_), wait_seconds), 0,
                Fault::Kind::kOldFileStays, error_code::kLockTimeout};
      }
      if (!told && waiting) waiting(waiting_words(lock_holder(file->status_)));
      told = true;
      pause_briefly(pause);
      pause = std::min(pause * 2, 50L);
    }
    struct stat now;
    if (fstatat(file->dir_fd_, target.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, file->status_)) {
      // Read again under the lock: the last editor may have changed it.
      if (fstat(fd, &file->status_) != 0) return {"cannot read its status", errno};
      return {};
    }
  }
}

}  // namespace grelm_tool
