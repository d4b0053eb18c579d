#include "cli/members_walk.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "read/group_file_lines.h"
#include "read/line_counts.h"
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

// The one walk: the groups' lines, held, with their members and near
// misses; for every name of the file the lines that list it; and every
// group's name, for the closest to a group that has no line.
int walk(const char* path, Groups* groups, std::map<size_t, std::string>* held,
         LineCounts* listings, NameTable* group_names) {
  return for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.colon == nullptr) return;
    group_names->intern(line.name());
    for_each_member(line, [&](std::string_view member) {
      if (!member.empty()) listings->add(member, number);
    });
    auto group = groups->find(line.name());
    if (group == groups->end()) return;
    GroupLines& found = group->second;
    found.lines.insert(number);
    held->emplace(number, std::string(line.begin, line.end));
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

// What near_misses() gives for `name` at the lines `where`, which are
// held, or list the name: the hints read those lines and count the ones
// that list the name, and no other line gives a hint there.
std::vector<NearMiss> hints_at(const std::string& name, const std::set<size_t>& where,
                               const std::map<size_t, std::string>& held,
                               const LineCounts& listings) {
  std::vector<size_t> listing;
  if (size_t id = listings.find(name); id != SIZE_MAX) listing = listings.lines(id);
  std::set<size_t> lines(listing.begin(), listing.end());
  lines.insert(where.begin(), where.end());
  // A line that is not held stands in as one that lists the name.
  std::string listing_line = "x:" + name;
  NearMissHints hints(name);
  for (size_t number : lines) {
    auto line = held.find(number);
    const std::string& text = line != held.end() ? line->second : listing_line;
    hints.line(number, grelm::group_line(text.data(), text.data() + text.size()));
  }
  std::vector<NearMiss> kept;
  for (NearMiss& miss : hints.take()) {
    if (where.count(miss.line)) kept.push_back(std::move(miss));
  }
  return kept;
}

CountedMembers counted(const GroupLines& group, const std::map<size_t, std::string>& held,
                       const LineCounts& listings) {
  CountedMembers result;
  result.has_lines = !group.lines.empty();
  std::vector<std::pair<size_t, std::string>> in_order;
  auto keep = [&](const std::string& name, const std::set<size_t>& where) {
    for (NearMiss& miss : hints_at(name, where, held, listings)) {
      result.hints.push_back(std::move(miss));
    }
  };
  for (const auto& [name, order] : group.members) {
    std::vector<size_t> lines = listings.lines(listings.find(name));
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

}  // namespace

int walk_for_groups(const char* path, const std::vector<std::string>& groups,
                    std::vector<CountedMembers>* result, std::vector<std::string>* names) {
  Groups found;
  for (const std::string& group : groups) found.try_emplace(group);
  std::map<size_t, std::string> held;
  LineCounts listings;
  NameTable group_names;
  if (int error = walk(path, &found, &held, &listings, &group_names); error != 0) return error;
  names->clear();
  bool some_missing = std::any_of(found.begin(), found.end(),
                                  [](const auto& group) { return group.second.lines.empty(); });
  for (size_t id = 0; some_missing && id < group_names.size(); ++id) {
    names->emplace_back(group_names.name(id));
  }
  result->clear();
  for (const std::string& group : groups) {
    result->push_back(counted(found.find(group)->second, held, listings));
  }
  return 0;
}

}  // namespace grelm_tool
