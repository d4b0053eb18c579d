// SPDX-License-Identifier: Apache-2.0
// What an edit changes in a group file, worked out in one streamed pass
// over it: the lines to edit, with where they stand, so that a second pass
// can copy everything else byte for byte.
#ifndef GRELM_TOOLS_EDIT_EDIT_PLAN_H
#define GRELM_TOOLS_EDIT_EDIT_PLAN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/error_codes.h"

namespace grelm_tool {

enum class EditKind {
  kAdd,        // put each user in the group
  kRemove,     // take each user off every line of the group
  kRemoveAll,  // take each user off every line of the file
  kSet,        // the group's members exactly the users, on the group's first line
  kDelete,     // every line of the group removed
  kRename      // every line of the group renamed `new_name`
};

struct EditRequest {
  EditRequest() = default;
  EditRequest(EditKind kind_, std::string group_, std::vector<std::string> users_)
      : kind(kind_), group(std::move(group_)), users(std::move(users_)) {}

  EditKind kind = EditKind::kAdd;
  std::string group;               // empty for kRemoveAll
  std::vector<std::string> users;  // distinct, each passing user_name_refusal()
  std::string new_name;            // kRename
  bool create = false;             // kAdd, kSet: a group with no line may be made
  bool merge = false;              // kRename: onto a group that has lines
};

// One line of the file that the edit rewrites.
struct LineEdit {
  size_t number = 0;
  uint64_t offset = 0;  // of its first byte
  uint64_t length = 0;  // without its line feed
  bool ends_in_line_feed = true;
  std::vector<size_t> users;  // indexes into the request's users, added or taken off
  bool dropped = false;       // no member is left, or the line's group goes
  // The new line, where the plan made it whole rather than from the
  // request's users.
  std::optional<std::string> replacement;
};

// A line of output, PATH:LINE: TEXT.
struct Change {
  size_t line;
  std::string text;
};

// Why an edit may not be made, with --json's code for it.
struct Refusal {
  const char* code;  // text/error_codes.h
  std::string text;
};

struct EditPlan {
  std::vector<Refusal> refusals;  // any of them: nothing may be written
  std::vector<LineEdit> edits;        // in file order
  bool appends = false;               // a new line for the group at the end
  std::vector<size_t> appended_users;
  size_t lines = 0;
  bool ends_in_line_feed = true;       // false when the last line has none
  std::vector<Change> changes;         // in file order
  std::vector<std::string> unchanged;  // "nothing to change: ..." for each such user
  bool group_has_lines = false;        // the request's group has a line, listing or not
  // set, delete, rename: the users listed by the lines that change (set:
  // those added or taken off), each once, for the audit trail.
  std::vector<std::string> changed_users;

  bool writes() const { return refusals.empty() && (appends || !edits.empty()); }

  // A refused edit keeps nothing but why.
  void drop_changes_if_refused() {
    if (refusals.empty()) return;
    edits.clear();
    changes.clear();
    unchanged.clear();
    appends = false;
  }
};

// Why taking `user` off the lines of one group is refused (`doing`, as
// "not removing U from G", leads the message): the user is listed by
// `lines` lines, more than the lookup counts, so has no group today, and
// the lines of other groups left (`others`, their numbers) would give
// theirs: more access than before.
std::string more_access_refusal(const std::string& doing, std::string_view user, size_t lines,
                                const std::vector<size_t>& others);

// Plans `request` over the group file open at `fd`, or over a missing file
// when `fd` is -1. Returns 0, or the errno of a read fault. A group with no
// line is planned as the request would have it (add appends a line), and
// left for the caller to refuse.
int plan_edit(int fd, const EditRequest& request, EditPlan* plan);

// The new bytes of an edited line (without its line feed), from its old.
std::string edited_line(std::string_view old, const LineEdit& edit, const EditRequest& request);

// The line that `plan` appends, without its line feed.
std::string appended_line(const EditPlan& plan, const EditRequest& request);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_EDIT_EDIT_PLAN_H
