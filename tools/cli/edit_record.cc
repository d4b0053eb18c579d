// SPDX-License-Identifier: Apache-2.0
#include "cli/edit_record.h"

#include <vector>

namespace grelm_tool {

// Turns a planned edit into its audit record. The kinds that act on a group return from the switch
// with the plan's own list of changed users; add and remove go on below it, where positions in the
// plan are turned back into names.
ChangeRecord edit_record(const char* file, const EditRequest& request, const EditPlan& plan) {
  ChangeRecord record;
  record.file = file;
  switch (request.kind) {
    case EditKind::kAdd: record.command = "add"; break;
    case EditKind::kRemove: record.command = "remove"; break;
    case EditKind::kRemoveAll: record.command = "remove --all"; break;
    // What these change is the group: the record names it, and the users
    // whose lines changed (for set, those added or taken off).
    case EditKind::kSet:
      record.command = "set";
      record.groups.push_back(request.group);
      record.users = plan.changed_users;
      return record;
    case EditKind::kDelete:
      record.command = "delete";
      record.groups.push_back(request.group);
      record.users = plan.changed_users;
      return record;
    case EditKind::kRename:
      record.command = request.merge ? "rename --merge" : "rename";
      record.groups = {request.group, request.new_name};
      record.users = plan.changed_users;
      return record;
  }
  if (request.kind != EditKind::kRemoveAll) record.groups.push_back(request.group);
  // One flag per requested user, so a user changed on several lines is recorded once and in
  // request order. With users a, b, c, edits naming 2 and 0 and an append naming 2, the record
  // gets a, then c.
  std::vector<bool> changed(request.users.size());
  for (const LineEdit& edit : plan.edits) {
    for (size_t user : edit.users) changed[user] = true;
  }
  for (size_t user : plan.appended_users) changed[user] = true;
  for (size_t user = 0; user < changed.size(); ++user) {
    if (changed[user]) record.users.push_back(request.users[user]);
  }
  return record;
}

}  // namespace grelm_tool
