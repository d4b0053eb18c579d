// SPDX-License-Identifier: Apache-2.0
// Who holds the lock that an editor waits for, as the kernel lists it in
// /proc/locks, for the messages of the wait. It only ever tells less:
// where the list cannot be read or the holder has gone, it names no one.
#ifndef GRELM_TOOLS_REPLACE_LOCK_HOLDER_H
#define GRELM_TOOLS_REPLACE_LOCK_HOLDER_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace grelm_tool {

struct LockHolder {
  pid_t pid = 0;        // 0: not known
  std::string command;  // its /proc/PID/comm, escaped; "" where unreadable
};

// The process that holds a flock() on the file of `status`.
LockHolder lock_holder(const struct stat& status);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_LOCK_HOLDER_H
