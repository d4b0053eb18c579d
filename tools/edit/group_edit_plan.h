// SPDX-License-Identifier: Apache-2.0
// `set`, `delete` and `rename`: edits of a group's lines as a whole. Each
// changes whom the lines of other groups list, not at all, so what they
// must know of the rest of the file is how many lines list each name: a
// line more or less can cross the lookup's limit of lines per user.
#ifndef GRELM_TOOLS_EDIT_GROUP_EDIT_PLAN_H
#define GRELM_TOOLS_EDIT_GROUP_EDIT_PLAN_H

#include "edit/edit_plan.h"

namespace grelm_tool {

// plan_edit() for a kSet, kDelete or kRename request.
int plan_group_edit(int fd, const EditRequest& request, EditPlan* plan);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_EDIT_GROUP_EDIT_PLAN_H
