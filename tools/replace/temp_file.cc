// SPDX-License-Identifier: Apache-2.0
#include "replace/temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "replace/attributes.h"
#include "replace/backup.h"
#include "replace/file_identity.h"
#include "replace/path_names.h"
#include "replace/stale_files.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

int close_checked(int fd) {
  // Linux releases the descriptor even when close() fails; never retry.
  return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// Whether the file at the path is still the one read and locked (or still
// missing), just before it is replaced.
Fault still_as_read(const EditTarget& target, const LockedFile& file) {
  struct stat now;
  bool there = fstatat(file.dir_fd(), target.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!file.exists()) {
    if (!there) return {};
    return {"created by someone else meanwhile", 0, Fault::Kind::kCreatedMeanwhile};
  }
  struct stat open_now;
  if (!there || !unchanged(now, file.status()) || fstat(file.fd(), &open_now) != 0 ||
      !unchanged(open_now, file.status())) {
    return {kChangedSinceRead, 0, Fault::Kind::kOldFileStays, error_code::kChangedMeanwhile};
  }
  return {};
}

// A missing file is created only if it is still missing: another
// creator's file is not overwritten.
Fault create_missing(const EditTarget& target, int dir, const std::string& temp) {
  int renamed = renameat2(dir, temp.c_str(), dir, target.base.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) {
    // No RENAME_NOREPLACE on this file system: link() refuses as well.
    renamed = linkat(dir, temp.c_str(), dir, target.base.c_str(), 0);
    if (renamed == 0) unlinkat(dir, temp.c_str(), 0);
  }
  if (renamed == 0) return {};
  int error = errno;
  return {"cannot rename the new file over it", error,
          error == EEXIST ? Fault::Kind::kCreatedMeanwhile : Fault::Kind::kOldFileStays};
}

// Swaps the new file in, so that the old one is not gone until it is
// known to be the file read: a hand edit by rename that landed after the
// checks is what comes out, and it is swapped back. What comes out is held
// to all that unchanged() holds but its ctime. `keep` is set where the
// temporary name holds a file that is not the new one.
Fault swap_in(const EditTarget& target, const LockedFile& file, const std::string& temp,
              const struct stat& written, bool* keep) {
  int dir = file.dir_fd();
  const char* base = target.base.c_str();
  if (renameat2(dir, temp.c_str(), dir, base, RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return {"cannot rename the new file over it", errno};
    // No exchange on this file system: a hand edit between the checks and
    // this rename is overwritten (the manual page says so).
    if (renameat(dir, temp.c_str(), dir, base) != 0) {
      return {"cannot rename the new file over it", errno};
    }
    return {};
  }
  struct stat out;
  if (fstatat(dir, temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && same_file(out, file.status()) &&
      same_but_ctime(out, file.status())) {
    if (unlinkat(dir, temp.c_str(), 0) != 0) {
      *keep = true;
      return {"replaced, but the old file could not be removed from " +
                  escaped(joined(target.dir, temp)),
              errno, Fault::Kind::kReplaced};
    }
    return {};
  }
  std::string kept = escaped(joined(target.dir, temp));
  if (renameat2(dir, temp.c_str(), dir, base, RENAME_EXCHANGE) != 0) {
    *keep = true;
    return {"replaced, but it had changed since it was read, and the changed file, kept as " +
                kept + ", could not be put back",
            errno, Fault::Kind::kReplaced, error_code::kChangedMeanwhile};
  }
  struct stat back;
  if (fstatat(dir, temp.c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(back, written)) {
    *keep = true;
    return {
        "changed twice while it was being replaced; the file that stood there last is kept as " +
            kept,
        0, Fault::Kind::kOldFileStays, error_code::kChangedMeanwhile};
  }
  return {kChangedSinceRead, 0, Fault::Kind::kOldFileStays, error_code::kChangedMeanwhile};
}

Fault flush_directory(const EditTarget& target, int dir) {
  if (fsync(dir) == 0) return {};
  return {"replaced, but the directory " + target.dir + " could not be flushed to disk", errno,
          Fault::Kind::kReplaced, error_code::kNotFlushed};
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) sigaddset(&held, s);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

std::string temporary_prefix(const std::string& base, long name_max) {
  static constexpr char kMark[] = ".grelm-entry-";
  constexpr size_t kFixed = 1 + sizeof kMark - 1 + kTemporaryRandomLength;
  size_t room = name_max > static_cast<long>(kFixed) ? static_cast<size_t>(name_max) - kFixed : 0;
  return std::string(".").append(base, 0, std::min(base.size(), room)).append(kMark);
}

std::string temporary_name(const std::string& base, long name_max) {
  constexpr size_t kRandom = kTemporaryRandomLength;
  constexpr size_t kLetters = sizeof kTemporaryLetters - 1;
  std::string name = temporary_prefix(base, name_max);
  unsigned char random[kRandom];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Uniqueness comes from O_EXCL; the clock only spreads the tries.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (size_t i = 0; i < kRandom; ++i)
      random[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
  }
  for (unsigned char r : random) name += kTemporaryLetters[r % kLetters];
  return name;
}

Fault TempFile::create(const EditTarget& target, const LockedFile& file) {
  target_ = &target;
  file_ = &file;
  int dir = file.dir_fd();
  if (dir < 0) return {"cannot create a temporary file in " + target.dir, ENOENT};
  held_.emplace();
  stale_removed_ = remove_stale_files(target, file);
  long name_max = fpathconf(dir, _PC_NAME_MAX);
  for (int tries = 0; fd_ < 0 && tries < 100; ++tries) {
    name_ = temporary_name(target.base, name_max > 0 ? name_max : NAME_MAX);
    fd_ = openat(dir, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    Fault fault = {"cannot create a temporary file in " + target.dir, errno};
    held_.reset();
    return fault;
  }
  named_ = true;
  // Locked through a second descriptor of the same open file, so that the
  // lock outlasts the close that finish() checks.
  lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    Fault fault = {"cannot lock the temporary file in " + target.dir, errno};
    roll_back();
    return fault;
  }
  return {};
}

TempFile::~TempFile() { roll_back(); }

void TempFile::release_lock() {
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

Fault TempFile::finish(struct stat* written) {
  const LockedFile& file = *file_;
  Fault fault;
  if (!file.exists()) {
    fault = give_new_file_access(fd_, new_access_);
  } else {
    fault = copy_access(file.fd(), file.status(), fd_);
  }
  if (!fault.failed() && fsync(fd_) != 0) fault = {"cannot flush the new file to disk", errno};
  if (!fault.failed() && fstat(fd_, written) != 0) {
    fault = {"cannot read the new file's status", errno};
  }
  int closed = close_checked(fd_);
  fd_ = -1;
  if (!fault.failed() && closed != 0) fault = {"cannot write the new file", closed};
  return fault;
}

Fault TempFile::put_in_place(const struct stat& written, const ReplaceHooks& hooks, bool* keep,
                             Fault* later) {
  const EditTarget& target = *target_;
  const LockedFile& file = *file_;
  if (hooks.before_checks) hooks.before_checks();
  if (Fault fault = still_as_read(target, file); fault.failed()) return fault;
  // After the checks, which the link would fail, as it moves the old
  // file's ctime; what is swapped out is held to all of them but that.
  Fault backup = keep_backup(target, file);
  if (backup.failed() && !backup.replaced()) return backup;
  *later = backup;
  if (hooks.before_swap) hooks.before_swap();
  return file.exists() ? swap_in(target, file, name_, written, keep)
                       : create_missing(target, file.dir_fd(), name_);
}

Fault TempFile::commit(const ReplaceHooks& hooks) {
  struct stat written = {};
  Fault fault = finish(&written);
  bool keep = false;
  Fault later;
  if (!fault.failed()) fault = put_in_place(written, hooks, &keep, &later);
  if (fault.failed()) {
    if (keep) named_ = false;
    roll_back();
    return fault;
  }
  named_ = false;  // it is the target now
  // Its lock told it from a killed editor's file; as the target it is
  // locked by whoever edits it next, as any target is.
  release_lock();
  for (std::string& stale : remove_links_of_replaced(*target_, *file_)) {
    stale_removed_.push_back(std::move(stale));
  }
  fault = flush_directory(*target_, file_->dir_fd());
  held_.reset();
  return fault.failed() ? fault : later;
}

void TempFile::roll_back() {
  if (fd_ >= 0) close_checked(fd_);
  fd_ = -1;
  if (named_) unlinkat(file_->dir_fd(), name_.c_str(), 0);
  named_ = false;
  release_lock();
  held_.reset();
}

}  // namespace grelm_tool
