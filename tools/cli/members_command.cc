#include "cli/members_command.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "cli/group_file_path.h"
#include "cli/messages.h"
#include "cli/near_misses.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "text/blanks.h"
#include "text/escape.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

struct Member {
  size_t order;               // of its first listing on the group's lines
  std::vector<size_t> lines;  // every line of the file that lists it
};

struct GroupMembers {
  std::set<size_t> lines;  // the group's lines
  std::map<std::string, Member, std::less<>> members;
  std::vector<std::string> near;  // names that members of its lines nearly are
};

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

// First pass: the group's lines, their members and near misses.
int collect(const char* path, std::string_view group, GroupMembers* found) {
  return for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (line.colon == nullptr || line.name() != group) return;
    found->lines.insert(number);
    std::string storage;
    std::string_view members = grelm::as_read(line.members_begin(), line.end, &storage);
    if (members.empty()) return;
    const char* end = members.data() + members.size();
    for_each_piece(members.data(), end, [&](std::string_view piece) {
      bool ends_line = piece.data() + piece.size() == end;
      if (!line.has_nul && user_name_refusal(piece).empty()) {
        found->members.try_emplace(std::string(piece), Member{found->members.size(), {}});
      } else {
        near_names(piece, ends_line, &found->near);
      }
    });
  });
}

// Second pass: every line that lists each member, for the lookup's limit.
int count_listings(const char* path, GroupMembers* found) {
  return for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    for_each_member(line, [&](std::string_view member) {
      auto it = found->members.find(member);
      if (it == found->members.end()) return;
      std::vector<size_t>& lines = it->second.lines;
      if (lines.empty() || lines.back() != number) lines.push_back(number);
    });
  });
}

}  // namespace

int members_command(const char* path, const std::vector<std::string>& groups, FILE* out,
                    FILE* err) {
  const char* file = group_file_path(path);
  std::string shown = escaped(file);
  int status = 0;
  for (const std::string& group : groups) {
    GroupMembers found;
    int error = collect(file, group, &found);
    if (error == 0) error = count_listings(file, &found);
    if (error != 0) return cannot_read(err, file, error);
    std::vector<std::pair<size_t, std::string>> counted;
    std::vector<NearMiss> hints;
    auto keep = [&](const std::string& name, const std::set<size_t>& where) {
      for (NearMiss& miss : near_misses(file, name)) {
        if (where.count(miss.line)) hints.push_back(std::move(miss));
      }
    };
    for (const auto& [name, member] : found.members) {
      if (member.lines.size() <= grelm::kMaxGroups) {
        counted.emplace_back(member.order, name);
      } else {
        std::set<size_t> where(member.lines.begin(), member.lines.end());
        keep(name, where);
      }
    }
    for (const std::string& name : found.near) keep(name, found.lines);
    std::sort(counted.begin(), counted.end());
    std::string line = escaped(group) + ":";
    for (const auto& [order, name] : counted) line += " " + listing_word(name);
    if (counted.empty()) {
      line += " (none)";
      status = 1;
    }
    fprintf(out, "%s\n", line.c_str());
    std::stable_sort(hints.begin(), hints.end(),
                     [](const NearMiss& a, const NearMiss& b) { return a.line < b.line; });
    for (const NearMiss& miss : hints) {
      print_near_miss(out, shown, miss);
    }
  }
  return status;
}

}  // namespace grelm_tool
