// SPDX-License-Identifier: Apache-2.0
#include "whole/answers.h"

#include <algorithm>
#include <set>

#include "lookup/group_line.h"
#include "read/group_file_lines.h"
#include "text/escape.h"
#include "whole/progress.h"

namespace grelm_tool {
namespace {

// A linear search is enough: the lists compared here come from Answers::of(), which returns at
// most kMaxGroups names.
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

std::vector<std::string> Answers::of(std::string_view user) const {
  std::vector<std::string> groups;
  size_t id = users_.find(user);
  // A user on more than kMaxGroups lines gets no groups at all, not the first kMaxGroups; exactly
  // kMaxGroups still gives the full list. lines_of() tells this case from a user who is not
  // listed.
  if (id == SIZE_MAX || seen_[id].lines > grelm::kMaxGroups) return groups;
  for (size_t i = 0; i < seen_[id].lines; ++i) groups.emplace_back(groups_.name(seen_[id].groups[i]));
  return groups;
}

size_t Answers::lines_of(std::string_view user) const {
  size_t id = users_.find(user);
  return id == SIZE_MAX ? 0 : seen_[id].lines;
}

Answers answers_of(std::string_view file, Progress* progress) {
  Answers answers;
  const char* end = file.data() + file.size();
  size_t number = 0;
  for (const char* begin = file.data(); begin < end;) {
    // Null on a last line without a line feed, which then runs to the end of the file.
    auto* lf = static_cast<const char*>(memchr(begin, grelm::kLineEnd, end - begin));
    const char* line_end = lf ? lf : end;
    grelm::GroupLine line = grelm::group_line(begin, line_end);
    begin = line_end + 1;
    // Counts every line, also those skipped below, and from 1.
    ++number;
    if (progress != nullptr) progress->line();
    if (!line.lists_members()) continue;
    size_t group = SIZE_MAX;  // named only once a member counts
    for_each_member(line, [&](std::string_view member) {
      if (!grelm::can_be_member(member.data(), member.size())) return;
      bool added;
      size_t id = answers.users_.intern(member, &added);
      // seen_ grows together with users_, so that one id indexes both. This has to come before the
      // reference into seen_ is taken, since growing could move the entries.
      if (added) answers.seen_.emplace_back();
      Answers::Seen& seen = answers.seen_[id];
      // A user listed twice on a line gets its group once from it.
      if (seen.lines > 0 && seen.last_line == number) return;
      // Only the first kMaxGroups groups are stored, but the count below goes on, which is how
      // of() knows that the limit was passed.
      if (seen.lines < grelm::kMaxGroups) {
        if (group == SIZE_MAX) group = answers.groups_.intern(line.name());
        seen.groups[seen.lines] = group;
      }
      ++seen.lines;
      seen.last_line = number;
    });
  }
  return answers;
}

std::vector<AnswerChange> answer_changes(const Answers& before, const Answers& after) {
  std::vector<AnswerChange> changes;
  std::set<std::string_view> seen;
  // Users of `before` come first, then those found only in `after`. The set holds views into the
  // two Answers, which outlive it.
  for (const Answers* answers : {&before, &after}) {
    for (size_t i = 0; i < answers->user_count(); ++i) {
      std::string_view user = answers->user(i);
      if (!seen.insert(user).second) continue;
      std::vector<std::string> old_groups = before.of(user);
      std::vector<std::string> new_groups = after.of(user);
      // Groups a, b before and b, c after give c gained and a lost. Order and repeats make no
      // change. A user who passes kMaxGroups has an empty answer in `after`, so each earlier group
      // shows as lost.
      AnswerChange change{std::string(user), missing_from(new_groups, old_groups),
                          missing_from(old_groups, new_groups)};
      if (!change.gained.empty() || !change.lost.empty()) changes.push_back(std::move(change));
    }
  }
  return changes;
}

void print_answer_changes(const std::vector<AnswerChange>& changes, FILE* out) {
  for (const AnswerChange& change : changes) {
    std::string text = listing_word(change.user) + ":";
    // Shared by both loops, so that a loss after a gain gets a comma: "bob: + c, - a".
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
