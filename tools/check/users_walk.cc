// SPDX-License-Identifier: Apache-2.0
#include "check/users_walk.h"

#include <sys/stat.h>

#include <unordered_map>

#include "check/near_names.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"

namespace grelm_tool {
namespace {

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// One reading, for names that can be members, each once.
int walk_once(const char* path, const std::vector<std::string>& names,
              std::vector<UserLines>* answers) {
  answers->assign(names.size(), UserLines());
  std::vector<NearMissHints> hints;
  hints.reserve(names.size());
  for (const std::string& name : names) hints.emplace_back(name);
  NearNames near(names);
  std::vector<size_t> found;
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.begin == line.end) return;
    near.candidates(line, &found);
    for (size_t i : found) {
      hints[i].line(number, line);
      if (!lists(line, names[i])) continue;
      UserLines& answer = (*answers)[i];
      answer.lines.push_back(number);
      if (answer.groups.size() < grelm::kMaxGroups) answer.groups.emplace_back(line.name());
    }
  });
  for (size_t i = 0; i < names.size(); ++i) (*answers)[i].hints = hints[i].take();
  return error;
}

}  // namespace

UsersWalk walk_for_users(const char* path, const std::vector<std::string>& users) {
  UsersWalk walk;
  std::vector<std::string> names;  // the distinct users that can be members
  std::vector<size_t> slot(users.size(), SIZE_MAX);
  std::unordered_map<std::string, size_t> seen;
  for (size_t i = 0; i < users.size(); ++i) {
    const std::string& user = users[i];
    if (!grelm::can_be_member(user.data(), user.size())) continue;
    auto [at, fresh] = seen.try_emplace(user, names.size());
    if (fresh) names.push_back(user);
    slot[i] = at->second;
  }
  walk.users.resize(users.size());
  if (names.empty()) return walk;
  std::vector<UserLines> answers;
  for (int reading = 0; reading < grelm::kReadsOfAChangingFile; ++reading) {
    struct stat before, after;
    bool known = stat(path, &before) == 0;
    walk.error = walk_once(path, names, &answers);
    if (walk.error != 0) return walk;
    walk.changed = known && stat(path, &after) == 0 && !same_version(before, after);
    if (!walk.changed) break;
  }
  for (size_t i = 0; i < users.size(); ++i) {
    if (slot[i] != SIZE_MAX) walk.users[i] = answers[slot[i]];
  }
  return walk;
}

}  // namespace grelm_tool
