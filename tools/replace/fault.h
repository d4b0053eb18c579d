// SPDX-License-Identifier: Apache-2.0
// What went wrong in a step of replacing the group file, and what stands
// at its path afterwards: the steps raise these, the command reports them.
#ifndef GRELM_TOOLS_REPLACE_FAULT_H
#define GRELM_TOOLS_REPLACE_FAULT_H

#include <string>

#include "text/error_codes.h"

namespace grelm_tool {

// What failed, for "grelm-entry: PATH: WHAT: REASON".
struct Fault {
  enum class Kind {
    kOldFileStays,      // nothing replaced
    kReplaced,          // the new file is in place all the same
    kCreatedMeanwhile,  // a missing file was created by someone else: nothing
                        // replaced, and an edit is planned again over it
  };
  std::string what;  // "" when nothing failed
  int error = 0;     // errno, or 0 where `what` says it all
  Kind kind = Kind::kOldFileStays;
  // --json's code (text/error_codes.h); null: told by `kind` and `error`.
  const char* code = nullptr;
  bool failed() const { return !what.empty(); }
  bool replaced() const { return kind == Kind::kReplaced; }
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_FAULT_H
