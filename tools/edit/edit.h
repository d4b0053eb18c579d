// SPDX-License-Identifier: Apache-2.0
// The editing engine of `add` and `remove`: a plan worked out in one
// streamed pass over the group file (plan_edit()), then either the new
// file written from the old one and the plan (write_edited_file()) to
// wherever the caller's descriptor leads, or, for --dry-run, the change
// as a unified diff (write_edit_diff()). It reads and writes descriptors
// that the caller opened, and knows nothing of locking or replacing.
#ifndef GRELM_TOOLS_EDIT_EDIT_H
#define GRELM_TOOLS_EDIT_EDIT_H

#include "edit/edit_copy.h"
#include "edit/edit_diff.h"
#include "edit/edit_plan.h"

#endif  // GRELM_TOOLS_EDIT_EDIT_H
