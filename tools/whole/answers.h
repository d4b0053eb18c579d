// What the lookup answers every user of a group file, worked out in one
// pass by the library's own rules, and how those answers change between
// two versions of the file: what a command that writes a whole new file
// shows before it writes.
#ifndef GRELM_TOOLS_WHOLE_ANSWERS_H
#define GRELM_TOOLS_WHOLE_ANSWERS_H

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

// The groups of every user whom some line lists, users in the order of
// their first listing; a user listed by more than grelm::kMaxGroups lines
// is there with no groups, as the lookup gives none.
struct Answers {
  std::vector<std::string> users;
  std::map<std::string, std::vector<std::string>, std::less<>> groups;
  std::map<std::string, size_t, std::less<>> lines;  // how many lines list each user

  const std::vector<std::string>& of(std::string_view user) const;
};

Answers answers_of(std::string_view file);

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
