// What an edit by `add` or `remove` puts in the audit trail.
#ifndef GRELM_TOOLS_CLI_EDIT_RECORD_H
#define GRELM_TOOLS_CLI_EDIT_RECORD_H

#include "audit/audit.h"
#include "edit/edit.h"

namespace grelm_tool {

// The users whom `plan` changes, in the order they were given; the group,
// or none for remove --all, which changes every line that lists them.
ChangeRecord edit_record(const char* file, const EditRequest& request, const EditPlan& plan);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_EDIT_RECORD_H
