// SPDX-License-Identifier: Apache-2.0
// What the lookup answers every user of a group file, worked out in one
// pass by the library's own rules, and how those answers change between
// two versions of the file: what a command that writes a whole new file
// shows before it writes.
#ifndef GRELM_TOOLS_WHOLE_ANSWERS_H
#define GRELM_TOOLS_WHOLE_ANSWERS_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/group_line.h"
#include "read/name_table.h"

namespace grelm_tool {

class Progress;

// The groups of every user whom some line lists, users in the order of
// their first listing; a user listed by more than grelm::kMaxGroups lines
// is there with no groups, as the lookup gives none. Held as a count and
// the first groups' numbers per user, the names once each, so that two
// versions of a large file fit beside the file itself.
class Answers {
 public:
  size_t user_count() const { return users_.size(); }
  std::string_view user(size_t i) const { return users_.name(i); }
  // The user's groups, in file order; none for a user whom no line lists.
  std::vector<std::string> of(std::string_view user) const;
  // How many lines list the user.
  size_t lines_of(std::string_view user) const;

 private:
  friend Answers answers_of(std::string_view file, Progress* progress);
  struct Seen {
    size_t lines = 0;      // that list the user
    size_t last_line = 0;  // the last of them, so that a line counts once
    size_t groups[grelm::kMaxGroups];  // of the first lines
  };
  NameTable users_, groups_;
  std::vector<Seen> seen_;
};

// With `progress`, each line is counted there.
Answers answers_of(std::string_view file, Progress* progress = nullptr);

// One user's change: the groups gained and lost, each once, in file order.
struct AnswerChange {
  std::string user;
  std::vector<std::string> gained, lost;
};

// The users whose answer differs between `before` and `after`, in the
// order of their first listing in `before`, then in `after`.
std::vector<AnswerChange> answer_changes(const Answers& before, const Answers& after);

// "alice: + admins, - web", a line each.
void print_answer_changes(const std::vector<AnswerChange>& changes, FILE* out);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_ANSWERS_H
