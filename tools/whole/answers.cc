/*
 * Works out which groups each listed user gets from a group file's bytes, compares two such
 * results user by user, and prints the differences. answers_of() builds an Answers in one pass
 * over the lines, answer_changes() takes two of them and looks each user up through Answers::of(),
 * and print_answer_changes() writes what it found. The users are kept in a vector beside the maps
 * because a map sorts by name and would lose the order of first listing.
 */
#include "whole/answers.h"

#include <algorithm>
#include <set>

#include "lookup/group_line.h"
#include "read/group_file_lines.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// of() returns a reference, so the empty answer has to be an object that outlives the call.
const std::vector<std::string> kNoGroups;

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Each name once, in order, of those in `from` that `other` lacks.
std::vector<std::string> missing_from(const std::vector<std::string>& from,
                                      const std::vector<std::string>& other) {
  std::vector<std::string> out;
  for (const std::string& name : from) {
    if (!has(other, name) && !has(out, name)) out.push_back(name);
  }
  return out;
}

}  // namespace

const std::vector<std::string>& Answers::of(std::string_view user) const {
  auto found = groups.find(user);
  return found == groups.end() ? kNoGroups : found->second;
}

Answers answers_of(std::string_view file) {
  Answers answers;
  const char* end = file.data() + file.size();
  for (const char* begin = file.data(); begin < end;) {
    auto* lf = static_cast<const char*>(memchr(begin, grelm::kLineEnd, end - begin));
    const char* line_end = lf ? lf : end;
    grelm::GroupLine line = grelm::group_line(begin, line_end);
    begin = line_end + 1;
    // A user listed twice on a line gets its group once from it.
    std::set<std::string_view> on_line;
    for_each_member(line, [&](std::string_view member) {
      if (!grelm::can_be_member(member.data(), member.size())) return;
      if (!on_line.insert(member).second) return;
      auto [at, fresh] = answers.groups.try_emplace(std::string(member));
      if (fresh) answers.users.push_back(at->first);
      at->second.emplace_back(line.name());
      ++answers.lines[at->first];
    });
  }
  // This waits until the whole file is read: a list cleared earlier would fill again from later
  // lines. The counts in `lines` stay as they are, so a caller can still tell a user over the
  // limit.
  for (auto& [user, groups] : answers.groups) {
    if (groups.size() > grelm::kMaxGroups) groups.clear();
  }
  return answers;
}

std::vector<AnswerChange> answer_changes(const Answers& before, const Answers& after) {
  std::vector<AnswerChange> changes;
  std::set<std::string_view> seen;
  for (const std::vector<std::string>* users : {&before.users, &after.users}) {
    for (const std::string& user : *users) {
      if (!seen.insert(user).second) continue;
      // A user missing on one side, or over the limit there, has an empty list. Going from
      // kMaxGroups lines to one more therefore shows as losing every group held before.
      const std::vector<std::string>& old_groups = before.of(user);
      const std::vector<std::string>& new_groups = after.of(user);
      AnswerChange change{user, missing_from(new_groups, old_groups),
                          missing_from(old_groups, new_groups)};
      // Only membership counts: groups "a, b" that become "b, a, a" leave both lists empty and
      // make no change.
      if (!change.gained.empty() || !change.lost.empty()) changes.push_back(std::move(change));
    }
  }
  return changes;
}

void print_answer_changes(const std::vector<AnswerChange>& changes, FILE* out) {
  for (const AnswerChange& change : changes) {
    std::string text = listing_word(change.user) + ":";
    // The separator carries over from the gained groups to the lost: gaining x and y and losing z
    // prints "user: + x, + y, - z".
    const char* separator = " ";
    for (const std::string& group : change.gained) {
      text += separator + ("+ " + listing_word(group));
      separator = ", ";
    }
    for (const std::string& group : change.lost) {
      text += separator + ("- " + listing_word(group));
      separator = ", ";
    }
    fprintf(out, "%s\n", text.c_str());
  }
}

}  // namespace grelm_tool
