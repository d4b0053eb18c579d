// SPDX-License-Identifier: Apache-2.0
// Another process that holds the group file's lock, as another editor
// would, for the tests of the wait for it.
#ifndef GRELM_TEST_LOCK_HOLDING_CHILD_H
#define GRELM_TEST_LOCK_HOLDING_CHILD_H

#include <sys/types.h>

#include <string>

namespace grelm_test {

class LockHoldingChild {
 public:
  enum class Kind {
    kHolds,    // the child holds a flock() on the file
    kGone,     // the child takes it and ends; its own child keeps it
    kNothing,  // the child holds no lock at all (a decoy)
  };
  // Starts the child, named `name` (its /proc/PID/comm) where not null,
  // and waits until it holds the lock on `path`.
  explicit LockHoldingChild(const std::string& path, const char* name = nullptr,
                            Kind kind = Kind::kHolds);
  // Releases the lock and waits for the child.
  ~LockHoldingChild();
  LockHoldingChild(const LockHoldingChild&) = delete;
  LockHoldingChild& operator=(const LockHoldingChild&) = delete;

  // Whether it started and, but for kNothing, took the lock.
  bool ready() const { return ready_; }
  // The process that took the lock (for kGone, one that has ended).
  pid_t pid() const { return pid_; }
  // Lets the lock go and waits for the child to end.
  void release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
  bool waited_ = false;
};

}  // namespace grelm_test

#endif  // GRELM_TEST_LOCK_HOLDING_CHILD_H
