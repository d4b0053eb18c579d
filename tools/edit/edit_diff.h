// SPDX-License-Identifier: Apache-2.0
// `--dry-run`: the change an edit would make, as a unified diff of the old
// file and the new, which patch(1) can apply. Lines are shown as they are,
// byte for byte, as diff(1) shows them.
#ifndef GRELM_TOOLS_EDIT_EDIT_DIFF_H
#define GRELM_TOOLS_EDIT_EDIT_DIFF_H

#include <cstdio>

#include "edit/edit_plan.h"

namespace grelm_tool {

// The diff of what `plan` does to the file open at `fd` (-1: missing),
// named `path` in the header, on `out`. Returns 0 or the errno of a read
// fault.
int write_edit_diff(int fd, const char* path, const EditPlan& plan, const EditRequest& request,
                    FILE* out);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_EDIT_EDIT_DIFF_H
