// SPDX-License-Identifier: Apache-2.0
// What an edit by `add`, `remove`, `set`, `delete` or `rename` puts in
// the audit trail.
#ifndef GRELM_TOOLS_CLI_EDIT_RECORD_H
#define GRELM_TOOLS_CLI_EDIT_RECORD_H

#include "audit/audit.h"
#include "edit/edit.h"

namespace grelm_tool {

// For add and remove, the users whom `plan` changes, in the order they
// were given, and the group, or none for remove --all, which changes every
// line that lists them; for set, the group and the members it is set to;
// for delete, the group; for rename, the group and its new name.
ChangeRecord edit_record(const char* file, const EditRequest& request, const EditPlan& plan);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_EDIT_RECORD_H
