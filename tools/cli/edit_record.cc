#include "cli/edit_record.h"

#include <vector>

namespace grelm_tool {

ChangeRecord edit_record(const char* file, const EditRequest& request, const EditPlan& plan) {
  ChangeRecord record;
  switch (request.kind) {
    case EditKind::kAdd: record.command = "add"; break;
    case EditKind::kRemove: record.command = "remove"; break;
    case EditKind::kRemoveAll: record.command = "remove --all"; break;
  }
  record.file = file;
  if (request.kind != EditKind::kRemoveAll) record.groups.push_back(request.group);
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
