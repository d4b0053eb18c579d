// SPDX-License-Identifier: Apache-2.0
#include "check/group_counts.h"

#include <algorithm>
#include <string_view>

#include "read/group_file_lines.h"
#include "read/name_table.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

// What a member's lines come to: a user counts for the groups of its
// lines while no more than kMaxGroups lines list it.
struct UserLines {
  size_t count = 0;      // lines that list the user
  size_t last_line = 0;  // the last of them, so that a line counts once
  size_t groups[grelm::kMaxGroups];  // of the first lines
  bool named = false;    // a name that `members` lists (user_name_refusal())
};

}  // namespace

int count_group_members(const char* path, std::vector<GroupCount>* result) {
  NameTable groups, users;
  std::vector<UserLines> seen;
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.colon == nullptr) return;
    size_t group = groups.intern(line.name());
    for_each_member(line, [&](std::string_view member) {
      bool added;
      size_t id = users.intern(member, &added);
      if (added) {
        seen.emplace_back();
        seen.back().named = user_name_refusal(member).empty();
      }
      UserLines& user = seen[id];
      if (user.count > 0 && user.last_line == number) return;
      if (user.count < grelm::kMaxGroups) user.groups[user.count] = group;
      ++user.count;
      user.last_line = number;
    });
  });
  if (error != 0) return error;
  std::vector<size_t> counts(groups.size(), 0);
  for (const UserLines& user : seen) {
    if (!user.named || user.count > grelm::kMaxGroups) continue;
    for (size_t i = 0; i < user.count; ++i) {
      // Once for each group, however many of its lines list the user.
      if (std::find(user.groups, user.groups + i, user.groups[i]) == user.groups + i) {
        ++counts[user.groups[i]];
      }
    }
  }
  result->clear();
  for (size_t id = 0; id < groups.size(); ++id) {
    result->push_back({std::string(groups.name(id)), counts[id]});
  }
  return 0;
}

}  // namespace grelm_tool
