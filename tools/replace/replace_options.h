// SPDX-License-Identifier: Apache-2.0
// What a command tells the replacement of the group file: how long to wait
// for another editor's lock, whether a file with other hard links may be
// replaced, and, for the tests, moments at which to change the file.
#ifndef GRELM_TOOLS_REPLACE_REPLACE_OPTIONS_H
#define GRELM_TOOLS_REPLACE_REPLACE_OPTIONS_H

#include <functional>
#include <string>

#include "replace/new_file_access.h"

namespace grelm_tool {

// For the tests: moments at which to make a hand edit.
struct ReplaceHooks {
  std::function<void()> before_checks;  // the new file complete
  std::function<void()> before_swap;    // the checks passed, the backup made
};

// How long an editor waits for another one to finish.
inline constexpr int kLockWaitSeconds = 30;

// The exit status of a dry run with --exit-code that would write: its
// own, so that 0 still means "nothing to change" and 1 "refused".
inline constexpr int kWouldChangeStatus = 4;

struct ReplaceOptions {
  int lock_wait_seconds = kLockWaitSeconds;
  bool break_hard_links = false;  // replace a file that has other names too
  ReplaceHooks hooks;
  NewFileAccess new_file;  // where the file is missing and the command creates it
  std::string audit_note;  // --audit-note: put in the change's audit record
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_REPLACE_OPTIONS_H
