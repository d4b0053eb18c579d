// SPDX-License-Identifier: Apache-2.0
// The target open and locked against other editors (or found missing),
// and its directory, open, so that every later step names the same one.
// Editors exclude each other with flock() on the file itself; the lock is
// on the open file, so it goes with the process, however it ends.
#ifndef GRELM_TOOLS_REPLACE_LOCKED_FILE_H
#define GRELM_TOOLS_REPLACE_LOCKED_FILE_H

#include <sys/stat.h>

#include <functional>
#include <string>

#include "replace/fault.h"
#include "replace/replace_options.h"
#include "replace/target.h"

namespace grelm_tool {

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();
  int fd() const { return fd_; }
  int dir_fd() const { return dir_fd_; }
  bool exists() const { return fd_ >= 0; }
  const struct stat& status() const { return status_; }

 private:
  friend Fault lock_target(const EditTarget&, LockedFile*, int,
                           const std::function<void(const std::string&)>&);
  int fd_ = -1;
  int dir_fd_ = -1;
  struct stat status_ = {};
};

// Opens the target and locks it, waiting up to `wait_seconds`; an editor
// that replaced it meanwhile leaves the lock on the old file, so the new
// one is opened and locked in turn. A missing file is no fault. Where it
// must wait, `waiting` is told once, "waiting for the lock held by process
// 1234 (vim)"; the fault of a wait that ran out names that process too.
Fault lock_target(const EditTarget& target, LockedFile* file, int wait_seconds = kLockWaitSeconds,
                  const std::function<void(const std::string&)>& waiting = {});

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_LOCKED_FILE_H
