// SPDX-License-Identifier: Apache-2.0
#include "cli/members_command.h"

#include "check/check.h"
#include "cli/group_file_path.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {

// Answers for many groups from one walk of the file: walk_for_groups() fills `found`, one entry
// per asked group in the same order, and the loop prints each. The exit status starts at 0 and
// only rises to 1, while a reading fault returns before anything is printed for a group.
int members_command(const char* path, const std::vector<std::string>& groups, bool json,
                    FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  std::vector<CountedMembers> found;
  std::vector<std::string> names;  // only where a group has no line
  if (int error = walk_for_groups(file, groups, &found, &names); error != 0) {
    return cannot_read(err, file, error);
  }
  int status = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::string& group = groups[i];
    const CountedMembers& members = found[i];
    // Also set for a group whose lines list only members that do not count, not just for one
    // without lines.
    if (members.members.empty()) status = 1;
    if (!members.has_lines) {
      fprintf(err, "grelm-entry: %s: %s\n", escaped(file).c_str(),
              no_such_group(group, names).c_str());
      // Nothing goes to `out` for this group, but the groups after it are still reported.
      continue;
    }
    if (json) {
      JsonLine object;
      object.string("type", "members").string("group", group);
      object.strings("members", members.members).print(out);
    } else {
      std::string line = listing_word(group) + ":";
      for (const std::string& name : members.members) line.append(" ").append(listing_word(name));
      if (members.members.empty()) line.append(" ").append(kNoneMarker);
      fprintf(out, "%s\n", line.c_str());
    }
    for (const NearMiss& miss : members.hints) print_near_miss(json ? out : err, file, miss, json);
  }
  return status;
}

}  // namespace grelm_tool
