// SPDX-License-Identifier: Apache-2.0
#include "edit/edit_plan.h"

#include <algorithm>
#include <cstring>

#include "edit/group_edit_plan.h"
#include "lookup/group_line.h"
#include "read/group_file_lines.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// `which` holds indexes into the request's users, and their order is the order written: 0 and 2 of
// alice, bob, carol give "alice,carol".
std::string joined_users(const std::vector<size_t>& which, const EditRequest& request) {
  std::string out;
  for (size_t i : which) out += (out.empty() ? "" : ",") + request.users[i];
  return out;
}

// What the walk learns of one named user.
struct UserListing {
  grelm::MemberFilter filter;
  std::vector<size_t> lines;        // every line that lists the user
  std::vector<size_t> group_lines;  // those of them that are the group's
};

// Plans add, remove and remove-all. stretch() must be called on the stretches in file order,
// because line numbers build on the running `plan_->lines`, and finish() once after the last.
// Removals are recorded as edits during the walk, while an add can be decided only at the end,
// when the number of lines listing each user is known.
class Planner {
 public:
  Planner(const EditRequest& request, EditPlan* plan)
      : request_(request),
        plan_(plan),
        users_(request.users.size()),
        group_head_(request.group + ":") {}
  void stretch(const char* data, size_t size, uint64_t offset);
  void finish();

 private:
  void line(const PlacedLine& placed);
  void find_listings(const char* data, const char* end, std::vector<const char*>* starts);
  void finish_add();
  void finish_remove();
  std::string most() const { return std::to_string(grelm::kMaxGroups); }

  const EditRequest& request_;
  EditPlan* plan_;
  std::vector<UserListing> users_;
  bool has_target_ = false;
  LineEdit target_;         // add: the first line of the group that can take a user
  // The colon is part of it, so that a search for "dev:" does not stop at a line of "devops".
  std::string group_head_;  // how a line of the group starts
};

// A line of the group (it has its colon) to which users can be appended
// without changing another member: not one that ends in a carriage return,
// which would either end the new name or come off the old last one; not
// one that the lookup ignores for a NUL byte.
bool can_take_users(const grelm::GroupLine& line) { return !line.has_nul && line.end[-1] != '\r'; }

// With no line feed before `at`, the line starts at `data` itself, which holds because a stretch
// begins a line.
const char* line_start(const char* data, const char* at) {
  auto* lf =
      static_cast<const char*>(memrchr(data, grelm::kLineEnd, static_cast<size_t>(at - data)));
  return lf ? lf + 1 : data;
}

// The last line of a file may have no line feed; it then runs to the end of the stretch.
const char* line_end(const char* at, const char* end) {
  auto* lf = static_cast<const char*>(memchr(at, grelm::kLineEnd, static_cast<size_t>(end - at)));
  return lf ? lf : end;
}

// Where the lines that list a named user start: the lookup's own search
// over the whole stretch finds the candidates, and each line is then read
// by the line's rules.
void Planner::find_listings(const char* data, const char* end, std::vector<const char*>* starts) {
  for (size_t i = 0; i < users_.size(); ++i) {
    const std::string& user = request_.users[i];
    // No member begins a stretch, which begins a line; the byte before the
    // search's start must be readable. A hit that is no member leaves the
    // rest of its line to search; the line is read once, however many
    // hits it holds.
    grelm::GroupLine line;
    for (const char* from = data + 1; from < end;) {
      const char* at = grelm::find_member(from, end, user.data(), user.size(), &users_[i].filter);
      if (at == nullptr) break;
      // The line's bounds are worked out again only when a hit lies past the line held, so many
      // false hits in one long line do not scan it anew each time.
      if (line.begin == nullptr || at >= line.end) {
        line = grelm::group_line(line_start(data, at), line_end(at, end));
      }
      if (line.lists_members() &&
          grelm::is_member_at(line.members_begin(), line.end, at, user.size())) {
        starts->push_back(line.begin);
        // One hit settles the line for this user, so the search goes on at the next line. Another
        // user may push the same start again; stretch() removes such duplicates.
        from = line.end + 1;
      } else {
        from = at + 1;
      }
    }
  }
}

void Planner::stretch(const char* data, size_t size, uint64_t offset) {
  const char* end = data + size;
  std::vector<const char*> starts;
  find_listings(data, end, &starts);
  // Remove-all names no group, so its head would be a bare colon and must not be searched for.
  // Once a line of the group has been found, later stretches skip the search.
  if (!plan_->group_has_lines && request_.kind != EditKind::kRemoveAll) {
    plan_->group_has_lines = find_line_start(data, data, end, group_head_) != nullptr;
  }
  if (request_.kind == EditKind::kAdd && !has_target_) {
    // The group's lines up to the first that can take a user, which line()
    // then takes.
    for (const char* at = data; at < end;) {
      const char* begin = find_line_start(data, at, end, group_head_);
      if (begin == nullptr) break;
      // Lines that cannot take a user are pushed as well as the one that can; line() makes the
      // same test again and passes over them.
      starts.push_back(begin);
      const char* stop = line_end(begin, end);
      if (can_take_users(grelm::group_line(begin, stop))) break;
      at = stop + 1;
    }
  }
  // The starts come user by user, then group by group, but line() needs them in file order and
  // once each: it takes the first usable line as the target and appends edits in the order it is
  // called.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Line numbers from the line feeds before each line, counted once.
  size_t feeds = 0;
  const char* counted = data;
  for (const char* begin : starts) {
    feeds += count_line_feeds(counted, begin);
    counted = begin;
    const char* stop = line_end(begin, end);
    // With 100 lines in earlier stretches and 2 line feeds before this line, its number is 103.
    // `plan_->lines` must therefore stay as it was until the loop is over.
    line({plan_->lines + 1 + feeds, offset + static_cast<uint64_t>(begin - data),
          grelm::group_line(begin, stop), stop < end});
  }
  feeds += count_line_feeds(counted, end);
  // A last line without a line feed still counts: "a:x\nb:y" has one line feed and two lines.
  // Reading end[-1] needs a stretch that is not empty.
  plan_->lines += feeds + (end[-1] == grelm::kLineEnd ? 0 : 1);
  plan_->ends_in_line_feed = end[-1] == grelm::kLineEnd;
}

void Planner::line(const PlacedLine& placed) {
  const grelm::GroupLine& line = placed.line;
  // A line with no colon or with a NUL byte counts for no user, so it is neither edited nor held
  // against the limit.
  if (line.colon == nullptr || line.has_nul) return;
  std::string_view name = line.name();
  bool of_group = request_.kind != EditKind::kRemoveAll && name == request_.group;
  LineEdit edit{placed.number,
                placed.offset,
                static_cast<uint64_t>(line.end - line.begin),
                placed.ends_in_line_feed,
                {},
                false,
                std::nullopt};
  for (size_t i = 0; i < users_.size(); ++i) {
    // Every listing is recorded, whatever the group, because the limit is on all the lines that
    // list a user. `group_lines` is the part of them that the edit can touch.
    if (!lists(line, request_.users[i], &users_[i].filter)) continue;
    users_[i].lines.push_back(placed.number);
    if (of_group) users_[i].group_lines.push_back(placed.number);
    if (of_group || request_.kind == EditKind::kRemoveAll) edit.users.push_back(i);
  }
  if (request_.kind == EditKind::kAdd) {
    if (of_group && !has_target_ && can_take_users(line)) {
      has_target_ = true;
      target_ = edit;
      // The users gathered so far are those the line lists already. They are cleared because
      // finish_add() fills in those to be added.
      target_.users.clear();
    }
    return;
  }
  if (edit.users.empty()) return;
  // The same function later writes the line, so the test below for a line with no member sees
  // exactly the bytes that would be written.
  std::string left = edited_line(std::string_view(line.begin, edit.length), edit, request_);
  for (size_t i : edit.users) {
    plan_->changes.push_back(
        {placed.number, "removed " + quoted(request_.users[i]) + " from " + quoted(name)});
  }
  // Only empty pieces left means nobody left: taking alice off "dev:alice,," gives "dev:,", and
  // the line is dropped rather than kept as a list of nothing.
  bool nobody_left = true;
  for_each_piece(left.data() + name.size() + 1, left.data() + left.size(),
                 [&](std::string_view piece) { nobody_left = nobody_left && piece.empty(); });
  if (nobody_left) {
    edit.dropped = true;
    plan_->changes.push_back({placed.number, "removed line " + quoted(left) + " (no member left)"});
  }
  plan_->edits.push_back(std::move(edit));
}

void Planner::finish() {
  if (request_.kind == EditKind::kAdd) {
    finish_add();
  } else {
    finish_remove();
  }
  plan_->drop_changes_if_refused();
}

void Planner::finish_add() {
  std::vector<size_t> adding;
  const std::string group = quoted(request_.group);
  for (size_t i = 0; i < users_.size(); ++i) {
    const UserListing& listing = users_[i];
    const std::string user = quoted(request_.users[i]);
    // Lines are counted, not groups: a user listed by two lines of one group uses up two of the
    // places.
    size_t count = listing.lines.size();
    // A user already in the group needs nothing, even with a full count. One who is over the limit
    // is refused below although the group lists them, since the lookup gives that user nothing.
    if (count <= grelm::kMaxGroups && !listing.group_lines.empty()) {
      plan_->unchanged.push_back("nothing to change: " + user + " is already in " + group);
    } else if (count == grelm::kMaxGroups) {
      plan_->refusals.push_back({error_code::kFifthLine,
                                 "not adding " + user + " to " + group + ": " + user +
                                     " is listed by " + most() + " lines already (" +
                                     line_list(listing.lines) + "), and the lookup gives a user " +
                                     "listed by more than " + most() +
                                     " lines no group at all, so " + user +
                                     " would lose every group"});
    } else if (count > grelm::kMaxGroups) {
      plan_->refusals.push_back({error_code::kOverListed,
                                 "not adding " + user + " to " + group + ": " + user +
                                     " is listed by " + std::to_string(count) + " lines (" +
                                     line_list(listing.lines) + "), more than " + most() +
                                     ", so the lookup gives " + user +
                                     " no group at all, and one more line would not change that"});
    } else {
      adding.push_back(i);
    }
  }
  // Nobody to add means no edit and no new line. If another user was refused, finish() then drops
  // the whole plan, so a request is not carried out in part.
  if (adding.empty()) return;
  size_t number = plan_->lines + 1;
  if (has_target_) {
    // All the users go on the one target line; without a target they share one new line, numbered
    // after the last.
    target_.users = adding;
    number = target_.number;
    plan_->edits.push_back(target_);
  } else {
    plan_->appends = true;
    plan_->appended_users = adding;
    plan_->changes.push_back({number, "new line for " + group});
  }
  for (size_t i : adding) {
    plan_->changes.push_back({number, "added " + quoted(request_.users[i]) + " to " + group});
  }
}

// The edits were already made by line(). What is added here is a note for each user with nothing
// to remove, and the refusals, which make finish() throw those edits away.
void Planner::finish_remove() {
  for (size_t i = 0; i < users_.size(); ++i) {
    const UserListing& listing = users_[i];
    const std::string user = quoted(request_.users[i]);
    if (request_.kind == EditKind::kRemoveAll) {
      if (listing.lines.empty()) {
        plan_->unchanged.push_back("nothing to change: no line lists " + user);
      }
      continue;
    }
    const std::string group = quoted(request_.group);
    if (listing.group_lines.empty()) {
      plan_->unchanged.push_back("nothing to change: no line of " + group + " lists " + user);
      continue;
    }
    size_t left = listing.lines.size() - listing.group_lines.size();
    // With a limit of 4, say, a user on 6 lines has no group. Taking off 3 lines of this group
    // leaves 3, which would count again, so it is refused. With none left, or with more than 4
    // left, the user still has no group and the removal goes ahead.
    if (listing.lines.size() > grelm::kMaxGroups && left > 0 && left <= grelm::kMaxGroups) {
      std::vector<size_t> others;
      for (size_t line : listing.lines) {
        bool of_group = false;
        for (size_t g : listing.group_lines) of_group = of_group || g == line;
        if (!of_group) others.push_back(line);
      }
      plan_->refusals.push_back({error_code::kMoreAccess,
                                 more_access_refusal("not removing " + user + " from " + group,
                                                     request_.users[i], listing.lines.size(),
                                                     others)});
    }
  }
}

}  // namespace

std::string more_access_refusal(const std::string& doing, std::string_view name, size_t lines,
                                const std::vector<size_t>& others) {
  const std::string user = quoted(name);
  // The wording follows the size of `others`, so the list has to be complete. `lines` is the total
  // before the edit, the group's own lines included.
  const bool one = others.size() == 1;
  return doing + ": " + user + " is listed by " + std::to_string(lines) + " lines, more than " +
         std::to_string(grelm::kMaxGroups) + ", so the lookup gives " + user +
         " no group today; the " + (one ? "line" : "lines") + " left (" + line_list(others) +
         ") would give " + user + " " + (one ? "its group" : "their groups") +
         ", more access than before. To take " + user + " off every line, use remove --all";
}

int plan_edit(int fd, const EditRequest& request, EditPlan* plan) {
  if (request.kind == EditKind::kSet || request.kind == EditKind::kDelete ||
      request.kind == EditKind::kRename) {
    return plan_group_edit(fd, request, plan);
  }
  // `plan` should be a fresh one, as the planner adds to its line count and lists.
  Planner planner(request, plan);
  if (fd >= 0) {
    int error = for_each_stretch(fd, [&](const char* data, size_t size, uint64_t offset) {
      planner.stretch(data, size, offset);
    });
    // After a read fault finish() is not run, and the plan holds just what the walk had found so
    // far; it is no basis for writing.
    if (error != 0) return error;
  }
  planner.finish();
  return 0;
}

std::string edited_line(std::string_view old, const LineEdit& edit, const EditRequest& request) {
  // A whole replacement goes first, since edits that carry one leave `users` empty and the steps
  // below would have nothing to work from.
  if (edit.replacement) return *edit.replacement;
  if (request.kind == EditKind::kAdd) {
    // After a stray comma at the end, or on an empty list, no comma is
    // needed: an empty member lists nobody.
    std::string_view members = old.substr(old.find(grelm::kNameEnd) + 1);
    // "dev:" and "dev:alice," take bob directly, while "dev:alice" needs the comma to become
    // "dev:alice,bob".
    bool needs_comma = !members.empty() && !members.ends_with(grelm::kMemberSeparator);
    return std::string(old) + (needs_comma ? "," : "") + joined_users(edit.users, request);
  }
  size_t colon = old.find(grelm::kNameEnd);
  std::string out(old.substr(0, colon + 1));
  bool first = true;
  const char* end = old.data() + old.size();
  // Every copy of a removed name goes and the other pieces stay, empty ones too: without alice,
  // "dev:alice,bob,alice" becomes "dev:bob" and "dev:alice,,bob" becomes "dev:,bob".
  for_each_piece(old.data() + colon + 1, end, [&](std::string_view piece) {
    for (size_t i : edit.users) {
      if (piece == request.users[i]) return;
    }
    out.append(first ? "" : ",").append(piece);
    first = false;
  });
  return out;
}

std::string appended_line(const EditPlan& plan, const EditRequest& request) {
  return request.group + ":" + joined_users(plan.appended_users, request);
}

}  // namespace grelm_tool
