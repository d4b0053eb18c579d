// SPDX-License-Identifier: Apache-2.0
#include "cli/groups_command.h"

#include <glib.h>

#include "check/check.h"
#include "cli/group_file_path.h"
#include "grelm_entry.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {
namespace {

std::string why_none(const std::string& user, const UsersWalk& walk, const UserLines& lines) {
  if (!grelm::can_be_member(user.data(), user.size())) {
    return "an empty name, or one holding a comma or line feed, is never a member";
  }
  if (walk.changed) return "the file changed while it was read";
  if (lines.lines.empty()) return "not listed";
  if (lines.lines.size() <= grelm::kMaxGroups) return "";
  return "listed by " + std::to_string(lines.lines.size()) + " lines (" + line_list(lines.lines) +
         "), more than " + std::to_string(grelm::kMaxGroups);
}

}  // namespace

int groups_command(const char* path, const std::vector<std::string>& users, bool json,
                   FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  // One walk answers every user, hints and reasons included. With --file
  // its answer is the one printed; without, the library's is, and the
  // walk's only says why the library gave none.
  UsersWalk walk = walk_for_users(file, users);
  int status = 0;
  for (size_t i = 0; i < users.size(); ++i) {
    const std::string& user = users[i];
    const UserLines& lines = walk.users[i];
    bool member = grelm::can_be_member(user.data(), user.size());
    if (member && walk.error != 0 && path != nullptr) return cannot_read(err, file, walk.error);
    bool listed = member && !walk.changed && !lines.lines.empty() &&
                  lines.lines.size() <= grelm::kMaxGroups;
    std::vector<std::string> names;
    bool reason_known = true;
    if (path != nullptr) {
      if (listed) names = lines.groups;
    } else {
      char** groups = grelm_entry_get_groups(user.c_str());
      for (char** name = groups; name != nullptr && *name != nullptr; ++name) {
        names.push_back(*name);
      }
      grelm_entry_free_groups(groups);
      if (groups == nullptr && member && walk.error != 0) {
        return cannot_read(err, file, walk.error);
      }
      // A list from the walk means the file changed between the two reads.
      reason_known = groups != nullptr || !listed;
    }
    bool none = names.empty();
    std::string reason;
    if (none) {
      status = 1;
      if (reason_known) reason = why_none(user, walk, lines);
    }
    if (json) {
      JsonLine answer;
      answer.string("type", "answer").string("user", user).strings("groups", names);
      if (!reason.empty()) answer.string("reason", reason);
      answer.print(out);
    } else {
      std::string line = listing_word(user) + ":";
      for (const std::string& name : names) line.append(" ").append(listing_word(name));
      if (none) line.append(" ").append(kNoneMarker);
      if (!reason.empty()) line += ": " + reason;
      fprintf(out, "%s\n", line.c_str());
    }
    // What the lookup turned away, whatever it gave: a user with some
    // groups may still miss one.
    for (const NearMiss& miss : lines.hints) print_near_miss(json ? out : err, file, miss, json);
  }
  return status;
}

}  // namespace grelm_tool
