// SPDX-License-Identifier: Apache-2.0
#include "cli/list_command.h"

#include "check/check.h"
#include "cli/group_file_path.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {

// Collects the counts of all groups before it prints, so a read error leaves `out` empty. A file
// that names no group prints nothing and still returns 0.
int list_command(const char* path, bool json, FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  std::vector<GroupCount> groups;
  if (int error = count_group_members(file, &groups); error != 0) {
    return cannot_read(err, file, error);
  }
  for (const GroupCount& group : groups) {
    size_t count = group.members;
    if (json) {
      JsonLine object;
      object.string("type", "group").string("group", group.group);
      object.number("members", static_cast<int64_t>(count)).print(out);
    } else {
      // A count of 1 gives "1 member"; 0 and 2 give "0 members" and "2 members".
      fprintf(out, "%s: %zu %s\n", listing_word(group.group).c_str(), count,
              count == 1 ? "member" : "members");
    }
  }
  return 0;
}

}  // namespace grelm_tool
