// SPDX-License-Identifier: Apache-2.0
// The second pass of an edit: the new file written out from the old one
// and the plan, everything but the edited lines copied byte for byte.
#ifndef GRELM_TOOLS_EDIT_EDIT_COPY_H
#define GRELM_TOOLS_EDIT_EDIT_COPY_H

#include "edit/edit_plan.h"

namespace grelm_tool {

// How a copy ended.
struct CopyOutcome {
  enum class Kind {
    kDone,
    kFailed,              // a read or a write failed with `error`
    kShrunkSincePlanned,  // the old file ends before the plan says it does:
                          // it was changed since the plan was made
  };
  Kind kind = Kind::kDone;
  int error = 0;  // the errno of kFailed

  // kDone for 0, else kFailed with `error`.
  static CopyOutcome of_errno(int error) {
    return error == 0 ? CopyOutcome{} : CopyOutcome{Kind::kFailed, error};
  }
  static CopyOutcome shrunk() { return {Kind::kShrunkSincePlanned, 0}; }
  bool done() const { return kind == Kind::kDone; }
};

// Writes the new file to `out` from the old one open at `in` (-1 for a
// missing file).
CopyOutcome write_edited_file(int in, int out, const EditPlan& plan, const EditRequest& request);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_EDIT_EDIT_COPY_H
