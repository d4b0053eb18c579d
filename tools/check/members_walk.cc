// SPDX-License-Identifier: Apache-2.0
#include "check/members_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "check/near_names.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "read/name_table.h"
#include "text/blanks.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

struct GroupLines {
  std::set<size_t> lines;  // the group's lines
  std::map<std::string, size_t, std::less<>> members;  // with the order of the first listing
  std::vector<std::string> near;  // names that members of its lines nearly are
};

using Groups = std::map<std::string, GroupLines, std::less<>>;

// The name that a reader takes a member for that does not count as typed:
// without the line's carriage return and the blanks at its ends, each part
// of it between colons too.
void near_names(std::string_view piece, bool ends_line, std::vector<std::string>* into) {
  if (ends_line && piece.ends_with('\r')) piece.remove_suffix(1);
  grelm::for_each_colon_part(piece, [&](std::string_view part, bool) {
    std::string name(trimmed(part));
    if (user_name_refusal(name).empty() &&
        std::find(into->begin(), into->end(), name) == into->end()) {
      into->push_back(name);
    }
  });
}

// First walk: the groups' lines, their members and near misses.
int collect(const char* path, Groups* groups) {
  return for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.colon == nullptr) return;
    auto group = groups->find(line.name());
    if (group == groups->end()) return;
    GroupLines& found = group->second;
    found.lines.insert(number);
    std::string storage;
    std::string_view members = grelm::as_read(line.members_begin(), line.end, &storage);
    if (members.empty()) return;
    const char* end = members.data() + members.size();
    for_each_piece(members.data(), end, [&](std::string_view piece) {
      bool ends_line = piece.data() + piece.size() == end;
      if (!line.has_nul && user_name_refusal(piece).empty()) {
        found.members.try_emplace(std::string(piece), found.members.size());
      } else {
        near_names(piece, ends_line, &found.near);
      }
    });
  });
}

// What the second walk learns of each name: the lines that list it and
// its near misses over the whole file.
struct NameLines {
  std::vector<size_t> listing;
  std::vector<NearMiss> hints;
};

// Second walk: for each of `names`, every line that lists it (for the
// lookup's limit) and its hints, found by the words of each line; and,
// `with_group_names`, the name of every group.
int count_and_hint(const char* path, const std::vector<std::string>& names,
                   std::vector<NameLines>* found, bool with_group_names,
                   std::vector<std::string>* group_names) {
  found->assign(names.size(), NameLines());
  std::vector<NearMissHints> hints;
  hints.reserve(names.size());
  for (const std::string& name : names) hints.emplace_back(name);
  NearNames near(names);
  NameTable groups;
  std::vector<size_t> candidates;
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.begin == line.end) return;
    if (with_group_names && line.colon != nullptr) groups.intern(line.name());
    near.candidates(line, &candidates);
    for (size_t i : candidates) {
      hints[i].line(number, line);
      if (lists(line, names[i])) (*found)[i].listing.push_back(number);
    }
  });
  for (size_t i = 0; i < names.size(); ++i) (*found)[i].hints = hints[i].take();
  group_names->clear();
  for (size_t id = 0; id < groups.size(); ++id) group_names->emplace_back(groups.name(id));
  return error;
}

CountedMembers counted(const GroupLines& group, const std::vector<std::string>& names,
                       const std::vector<NameLines>& found) {
  auto lines_of = [&](const std::string& name) -> const NameLines& {
    return found[std::lower_bound(names.begin(), names.end(), name) - names.begin()];
  };
  CountedMembers result;
  result.has_lines = !group.lines.empty();
  std::vector<std::pair<size_t, std::string>> in_order;
  auto keep = [&](const std::string& name, const std::set<size_t>& where) {
    for (const NearMiss& miss : lines_of(name).hints) {
      if (where.count(miss.line)) result.hints.push_back(miss);
    }
  };
  for (const auto& [name, order] : group.members) {
    const std::vector<size_t>& lines = lines_of(name).listing;
    if (lines.size() <= grelm::kMaxGroups) {
      in_order.emplace_back(order, name);
    } else {
      keep(name, std::set<size_t>(lines.begin(), lines.end()));
    }
  }
  for (const std::string& name : group.near) keep(name, group.lines);
  std::sort(in_order.begin(), in_order.end());
  for (auto& [order, name] : in_order) result.members.push_back(std::move(name));
  std::stable_sort(result.hints.begin(), result.hints.end(),
                   [](const NearMiss& a, const NearMiss& b) { return a.line < b.line; });
  return result;
}

bool same_version(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

int walk_for_groups(const char* path, const std::vector<std::string>& groups,
                    std::vector<CountedMembers>* result, std::vector<std::string>* group_names) {
  Groups found;
  std::vector<std::string> names;  // sorted, each once
  std::vector<NameLines> lines;
  // The two walks again, as many times as the lookup reads a changing
  // file, while the file changes between the first's start and the
  // second's end.
  for (int reading = 0; reading < grelm::kReadsOfAChangingFile; ++reading) {
    struct stat before, after;
    bool known = stat(path, &before) == 0;
    found.clear();
    for (const std::string& group : groups) found.try_emplace(group);
    if (int error = collect(path, &found); error != 0) return error;
    std::set<std::string> all;
    bool some_missing = false;
    for (const auto& [group, of_group] : found) {
      for (const auto& [name, order] : of_group.members) all.insert(name);
      all.insert(of_group.near.begin(), of_group.near.end());
      some_missing = some_missing || of_group.lines.empty();
    }
    names.assign(all.begin(), all.end());
    if (int error = count_and_hint(path, names, &lines, some_missing, group_names); error != 0) {
      return error;
    }
    if (!known || stat(path, &after) != 0 || same_version(before, after)) break;
  }
  result->clear();
  for (const std::string& group : groups) {
    result->push_back(counted(found.find(group)->second, names, lines));
  }
  return 0;
}

}  // namespace grelm_tool
