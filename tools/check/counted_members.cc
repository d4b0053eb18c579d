#include "check/counted_members.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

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

// Every line of the file that lists each member of the groups.
using Listings = std::map<std::string, std::vector<size_t>, std::less<>>;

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
void collect(const StoredLines& file, Groups* groups) {
  file.for_each([&](size_t number, const grelm::GroupLine& line) {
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

// Second walk: every line that lists each member, for the lookup's limit.
Listings count_listings(const StoredLines& file, const Groups& groups) {
  Listings listings;
  for (const auto& [group, found] : groups) {
    for (const auto& [name, order] : found.members) listings.try_emplace(name);
  }
  file.for_each([&](size_t number, const grelm::GroupLine& line) {
    for_each_member(line, [&](std::string_view member) {
      auto it = listings.find(member);
      if (it == listings.end()) return;
      std::vector<size_t>& lines = it->second;
      if (lines.empty() || lines.back() != number) lines.push_back(number);
    });
  });
  return listings;
}

CountedMembers counted(const StoredLines& file, const GroupLines& found,
                       const Listings& listings, bool with_hints) {
  CountedMembers result;
  result.has_lines = !found.lines.empty();
  std::vector<std::pair<size_t, std::string>> in_order;
  auto keep = [&](const std::string& name, const std::set<size_t>& where) {
    if (!with_hints) return;
    for (NearMiss& miss : near_misses(file, name)) {
      if (where.count(miss.line)) result.hints.push_back(std::move(miss));
    }
  };
  for (const auto& [name, order] : found.members) {
    const std::vector<size_t>& lines = listings.find(name)->second;
    if (lines.size() <= grelm::kMaxGroups) {
      in_order.emplace_back(order, name);
    } else {
      keep(name, std::set<size_t>(lines.begin(), lines.end()));
    }
  }
  for (const std::string& name : found.near) keep(name, found.lines);
  std::sort(in_order.begin(), in_order.end());
  for (auto& [order, name] : in_order) result.members.push_back(std::move(name));
  std::stable_sort(result.hints.begin(), result.hints.end(),
                   [](const NearMiss& a, const NearMiss& b) { return a.line < b.line; });
  return result;
}

}  // namespace

std::vector<CountedMembers> counted_members(const StoredLines& file,
                                            const std::vector<std::string>& groups,
                                            bool with_hints) {
  Groups found;
  for (const std::string& group : groups) found.try_emplace(group);
  collect(file, &found);
  Listings listings = count_listings(file, found);
  std::vector<CountedMembers> result;
  for (const std::string& group : groups) {
    result.push_back(counted(file, found.find(group)->second, listings, with_hints));
  }
  return result;
}

}  // namespace grelm_tool
