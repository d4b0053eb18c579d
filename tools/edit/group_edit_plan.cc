// SPDX-License-Identifier: Apache-2.0
#include "edit/group_edit_plan.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lookup/group_line.h"
#include "read/group_file_lines.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

constexpr size_t kMost = grelm::kMaxGroups;

std::string most() { return std::to_string(kMost); }

// A line of the request's group, copied: each is rewritten or dropped.
struct OwnLine {
  size_t number;
  uint64_t offset;
  std::string text;
  bool ends_in_line_feed;
  // Lines that list nobody are kept too, as they are also rewritten or dropped; members() and
  // rename_line() use this to leave their text unread.
  bool lists_members;
};

// The lines that list one name, as the lookup counts them: a line that
// lists it twice counts once.
struct Listing {
  size_t lines = 0;
  size_t group_lines = 0;      // of them, the group's
  // Line numbers start at 1, so 0 means that no line has been counted yet.
  size_t last = 0;             // the last line counted
  std::vector<size_t> others;  // the first lines of other groups, for messages
};

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + quoted(name);
  return out;
}

// Plans set, delete and rename. line() takes every line of the file in order, and finish() then
// decides. Unlike an add or a remove, these edits can take away members whom the request does not
// name, so the listings of every name in the file are kept until the end.
class GroupPlanner {
 public:
  GroupPlanner(const EditRequest& request, EditPlan* plan) : request_(request), plan_(plan) {}
  void line(const PlacedLine& placed);
  void finish();

 private:
  const Listing& listing(std::string_view name) const;
  std::vector<std::string> members() const;
  void refuse_losing(const std::vector<std::string>& losing, const std::string& doing);
  void plan_set();
  void plan_delete();
  void plan_rename();
  void rename_line(const OwnLine& own);
  // Fills in where the line stands and its old length. The caller then sets either `replacement`
  // or `dropped`; `users` stays empty for these edits.
  static LineEdit edit_of(const OwnLine& own) {
    LineEdit edit;
    edit.number = own.number;
    edit.offset = own.offset;
    edit.length = own.text.size();
    edit.ends_in_line_feed = own.ends_in_line_feed;
    return edit;
  }

  const EditRequest& request_;
  EditPlan* plan_;
  std::vector<OwnLine> own_;
  std::vector<size_t> new_name_lines_;
  std::unordered_set<std::string> new_name_members_;  // whom the new name's lines list
  std::unordered_map<std::string, Listing> listings_;
};

void GroupPlanner::line(const PlacedLine& placed) {
  // Set before the test for a colon, so that lines which are no group lines still count and the
  // last line read leaves the file's totals.
  plan_->lines = placed.number;
  plan_->ends_in_line_feed = placed.ends_in_line_feed;
  const grelm::GroupLine& line = placed.line;
  if (line.colon == nullptr) return;
  std::string_view name = line.name();
  bool of_group = name == request_.group;
  // When the new name equals the old, a line is both the group's and the new name's; plan_rename()
  // deals with that case before it looks at either list.
  bool of_new_name = request_.kind == EditKind::kRename && name == request_.new_name;
  if (of_group) {
    own_.push_back({placed.number, placed.offset, std::string(line.begin, line.end),
                    placed.ends_in_line_feed, line.lists_members()});
  }
  if (of_new_name) new_name_lines_.push_back(placed.number);
  for_each_member(line, [&](std::string_view member) {
    if (member.empty()) return;
    Listing& listed = listings_[std::string(member)];
    // "dev:alice,alice" counts once for alice. This works because the lines come in order, so a
    // repeat within a line meets its own number in `last`.
    if (listed.last == placed.number) return;
    listed.last = placed.number;
    ++listed.lines;
    if (of_group) {
      ++listed.group_lines;
    } else if (listed.others.size() <= kMost) {
      listed.others.push_back(placed.number);
    }
    if (of_new_name) new_name_members_.emplace(member);
  });
}

// A name that no line lists gets a shared listing of zeros, so a lookup adds nothing to the map
// and callers need no test for absence.
const Listing& GroupPlanner::listing(std::string_view name) const {
  static const Listing kNone;
  auto found = listings_.find(std::string(name));
  return found == listings_.end() ? kNone : found->second;
}

// Whom the group's lines list, each once, in file order.
std::vector<std::string> GroupPlanner::members() const {
  std::vector<std::string> out;
  // The views point into the texts in `own_`, which stay unchanged during the walk.
  std::unordered_set<std::string_view> seen;
  for (const OwnLine& own : own_) {
    if (!own.lists_members) continue;
    // Skips the group's name and the colon after it.
    const char* begin = own.text.data() + request_.group.size() + 1;
    for_each_piece(begin, own.text.data() + own.text.size(), [&](std::string_view piece) {
      if (!piece.empty() && seen.insert(piece).second) out.emplace_back(piece);
    });
  }
  return out;
}

// Members taken off every line of the group keep the lines of other
// groups; for a user whom more than kMost lines list, and who has no group
// for it, those lines would give groups.
void GroupPlanner::refuse_losing(const std::vector<std::string>& losing, const std::string& doing) {
  for (const std::string& name : losing) {
    const Listing& listed = listing(name);
    size_t left = listed.lines - listed.group_lines;
    // With a limit of 4, say, a user on 5 lines, 2 of them the group's, would be left with 3 that
    // count again, and is refused. Nothing changes for the worse for a user within the limit, with
    // no line left, or with more than 4 left.
    if (listed.lines <= kMost || left == 0 || left > kMost) continue;
    plan_->refusals.push_back(
        {error_code::kMoreAccess, more_access_refusal(doing, name, listed.lines, listed.others)});
  }
}

void GroupPlanner::plan_set() {
  const std::string group = quoted(request_.group);
  const std::string doing = "not setting " + group;
  std::vector<std::string> added;
  for (const std::string& name : request_.users) {
    const Listing& listed = listing(name);
    // After the set, a user is on these other lines plus one line of the group, however many the
    // group has now. The three refusals below compare that result with today's count.
    size_t others = listed.lines - listed.group_lines;
    const std::string user = quoted(name);
    if (listed.group_lines == 0) added.push_back(name);
    // With a limit of 4, say, this is a user on exactly 4 lines, all of other groups: the new line
    // would be the fifth.
    if (listed.lines <= kMost && others >= kMost) {
      plan_->refusals.push_back(
          {error_code::kFifthLine,
           doing + ": " + user + " is listed by " + most() + " lines of other groups already (" +
               line_list(listed.others) + "), and the lookup gives a user listed by more than " +
               most() + " lines no group at all, so " + user + " would lose every group"});
    } else if (listed.lines > kMost && others >= kMost) {
      plan_->refusals.push_back(
          {error_code::kOverListed, doing + ": " + user + " is listed by " +
                                        std::to_string(listed.lines) + " lines, more than " +
                                        most() + ", so the lookup gives " + user +
                                        " no group at all, and the " + std::to_string(others) +
                                        " lines of other groups would keep it so. To take " + user +
                                        " off every line, use remove --all"});
    } else if (listed.lines > kMost && others > 0) {
      plan_->refusals.push_back(
          {error_code::kMoreAccess,
           doing + ": " + user + " is listed by " + std::to_string(listed.lines) +
               " lines, more than " + most() + ", so the lookup gives " + user +
               " no group today; with " + group + " on one line, the " +
               (others == 1 ? "line" : "lines") + " of other groups (" + line_list(listed.others) +
               ") would give " + user + " " + (others == 1 ? "its group" : "their groups") +
               " too, more access than asked. To take " + user +
               " off every line, use remove --all"});
    }
  }
  std::unordered_set<std::string_view> named(request_.users.begin(), request_.users.end());
  std::vector<std::string> losing;
  for (std::string& member : members()) {
    // The strings can be moved out because members() builds a new list at each call; it is called
    // again below for those who stay.
    if (!named.count(member)) losing.push_back(std::move(member));
  }
  refuse_losing(losing, doing);
  // All the refusals, for named users and for those dropped, are gathered before this return, so
  // one run reports them together.
  if (!plan_->refusals.empty()) return;

  plan_->changed_users = added;
  plan_->changed_users.insert(plan_->changed_users.end(), losing.begin(), losing.end());
  // The members kept stand where they stood and the new ones follow, so
  // that the same members named in another order change nothing.
  std::vector<std::string> kept;
  // For "dev:bob,alice" set to alice, bob and carol, the result is "dev:bob,alice,carol".
  for (std::string& member : members()) {
    if (named.count(member)) kept.push_back(std::move(member));
  }
  // Holds copies, not views: `kept` grows in the loop below, and a reallocation would leave views
  // of its strings dangling.
  const std::unordered_set<std::string> listed(kept.begin(), kept.end());
  for (const std::string& name : request_.users) {
    if (!listed.count(name)) kept.push_back(name);
  }
  const std::string list = joined(kept);
  const std::string text = request_.group + ":" + list;
  std::string change = "set " + group + " to " + quoted(list);
  std::string gains;
  if (!added.empty()) gains = "added " + quoted_list(added);
  if (!losing.empty()) gains += (gains.empty() ? "" : "; ") + ("removed " + quoted_list(losing));
  if (!gains.empty()) gains = ": " + gains;
  if (own_.empty()) {
    plan_->appends = true;
    // With no line of the group, `kept` is just the request's users in their order, so
    // appended_line() builds the same text as `text` here.
    for (size_t i = 0; i < request_.users.size(); ++i) plan_->appended_users.push_back(i);
    plan_->changes.push_back({plan_->lines + 1, change + " on a new line" + gains});
    return;
  }
  // The bytes must match, not just the members: a stray comma or a repeated name is still
  // rewritten, and a group spread over two lines is still brought onto one.
  if (own_.size() == 1 && own_[0].text == text) {
    plan_->unchanged.push_back("nothing to change: " + group + " is set to " + quoted(list) +
                               " already");
    return;
  }
  LineEdit first = edit_of(own_[0]);
  first.replacement = text;
  plan_->edits.push_back(std::move(first));
  plan_->changes.push_back({own_[0].number, change + gains});
  for (size_t i = 1; i < own_.size(); ++i) {
    LineEdit gone = edit_of(own_[i]);
    gone.dropped = true;
    plan_->edits.push_back(std::move(gone));
    plan_->changes.push_back({own_[i].number, "removed line " + quoted(own_[i].text) + " (" +
                                                  group + " is set on line " +
                                                  std::to_string(own_[0].number) + ")"});
  }
}

void GroupPlanner::plan_delete() {
  // Deleting takes every member off all the group's lines at once, which is the case
  // refuse_losing() reckons with. A set with no user comes here too.
  refuse_losing(members(), "not deleting " + quoted(request_.group));
  if (!plan_->refusals.empty()) return;
  plan_->changed_users = members();
  for (const OwnLine& own : own_) {
    LineEdit gone = edit_of(own);
    gone.dropped = true;
    plan_->edits.push_back(std::move(gone));
    plan_->changes.push_back({own.number, "removed line " + quoted(own.text)});
  }
}

// With --merge, a user whom a line of the new name lists already is taken
// off the renamed lines, so that the lookup does not give the new name
// twice for one old listing in each; but only where the user's answer
// counts: for one listed by more than kMost lines, fewer lines could give
// groups, and as it is the answer stays none.
void GroupPlanner::rename_line(const OwnLine& own) {
  LineEdit edit = edit_of(own);
  const std::string& name = request_.new_name;
  const std::string renamed = "renamed " + quoted(request_.group) + " to " + quoted(name);
  std::string text = name + ":";
  std::vector<std::string> taken_off;
  bool first = true, nobody_left = true;
  const char* members = own.text.data() + request_.group.size() + 1;
  // The set is empty when the new name's lines list nobody, and the line is then renamed without
  // looking at its pieces.
  if (own.lists_members && !new_name_members_.empty()) {
    for_each_piece(members, own.text.data() + own.text.size(), [&](std::string_view piece) {
      // If the lines of "ops" list alice, renaming "dev:alice,bob" to ops gives "ops:bob". An
      // empty piece is never taken off, and a name repeated in the line is reported once.
      if (!piece.empty() && new_name_members_.count(std::string(piece)) &&
          listing(piece).lines <= kMost) {
        bool seen = false;
        for (const std::string& t : taken_off) seen = seen || t == piece;
        if (!seen) taken_off.emplace_back(piece);
        return;
      }
      text.append(first ? "" : ",").append(piece);
      first = false;
      nobody_left = nobody_left && piece.empty();
    });
  }
  // Has to be tested before `nobody_left`, which is also true for a line that was empty from the
  // start or whose pieces were not read: such a line is renamed, not dropped.
  if (taken_off.empty()) {
    // The rest is copied from the colon on, so stray commas and other odd bytes in the list
    // survive the rename.
    edit.replacement = name + own.text.substr(request_.group.size());
    plan_->changes.push_back({own.number, renamed});
  } else if (nobody_left) {
    edit.dropped = true;
    plan_->changes.push_back({own.number, "removed line " + quoted(own.text) + " (the lines of " +
                                              quoted(name) + " list " + quoted_list(taken_off) +
                                              " already)"});
  } else {
    edit.replacement = std::move(text);
    plan_->changes.push_back({own.number, renamed + ", without " + quoted_list(taken_off) +
                                              ", whom the lines of " + quoted(name) +
                                              " list already"});
  }
  plan_->edits.push_back(std::move(edit));
}

void GroupPlanner::plan_rename() {
  const std::string group = quoted(request_.group), name = quoted(request_.new_name);
  // Has to come first: the group's own lines were also recorded as the new name's, and the next
  // test would refuse the rename as a clash with itself.
  if (request_.new_name == request_.group) {
    plan_->unchanged.push_back("nothing to change: " + group + " is named " + name + " already");
    return;
  }
  if (!new_name_lines_.empty() && !request_.merge) {
    plan_->refusals.push_back(
        {error_code::kExists, "not renaming " + group + " to " + name + ": " + name +
                                  " has lines already (" + line_list(new_name_lines_) +
                                  "); with --merge, the lines of " + group + " join them"});
    return;
  }
  // Includes the members whom a merge takes off the renamed lines, since their old group goes all
  // the same. The limit needs no check here: a rename adds no listing, and rename_line() takes
  // none away from a user over the limit.
  plan_->changed_users = members();
  for (const OwnLine& own : own_) rename_line(own);
}

void GroupPlanner::finish() {
  // Not cleared by a refusal, so the caller can still tell whether the group has lines.
  plan_->group_has_lines = !own_.empty();
  if (request_.kind == EditKind::kRename) {
    plan_rename();
  } else if (request_.kind == EditKind::kSet && !request_.users.empty()) {
    plan_set();
  } else if (request_.kind == EditKind::kSet && own_.empty()) {
    // set --create with no USER: a group with no line already has no member.
    plan_->unchanged.push_back("nothing to change: " + quoted(request_.group) +
                               " has no line, and set with no USER makes none");
  } else {
    // Reached for a delete, and for a set with no user on a group that has lines: an empty set is
    // carried out by removing them.
    plan_delete();
  }
  plan_->drop_changes_if_refused();
}

}  // namespace

int plan_group_edit(int fd, const EditRequest& request, EditPlan* plan) {
  GroupPlanner planner(request, plan);
  if (fd >= 0) {
    int error = for_each_placed_line(fd, [&](const PlacedLine& placed) { planner.line(placed); });
    if (error != 0) return error;
  }
  planner.finish();
  return 0;
}

}  // namespace grelm_tool
