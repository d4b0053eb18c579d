// SPDX-License-Identifier: Apache-2.0
// The rule of every edit, checked on generated files against the real
// library's lookup at its real path: the users named get exactly the
// change asked, and every other user's answer stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "text/blanks.h"
#include "cli_runner.h"
#include "edit_files.h"
#include "text/escape.h"
#include "group_file_sandbox.h"
#include "models.h"

namespace grelm_test {
namespace {

// How many lines list `user`, by the lookup's rules, as the model reads them.
size_t listing_lines(const std::string& file, const std::string& user) {
  size_t count = 0;
  for (const std::string& line : grelm_model::split(file, '\n')) {
    // A line with a NUL byte lists nobody in the model, whatever names stand around it.
    if (line.empty() || grelm_model::has_nul(line)) continue;
    size_t colon = line.find(':');
    // A line without a colon, or with nothing after its first one, such as "g:", has no members to
    // search.
    if (colon == std::string::npos || colon + 1 == line.size()) continue;
    std::vector<std::string> members = grelm_model::split(line.substr(colon + 1), ',');
    // The comparison adds 0 or 1, so a line naming the user twice, "g:a,a", still counts once.
    // What matters below is the number of lines, not of mentions.
    count += std::find(members.begin(), members.end(), user) != members.end();
  }
  return count;
}

// How many of the group's own lines list the user. Each matching line goes to listing_lines alone
// and comes back as 0 or 1, so a group spread over two lines can count twice. The result is never
// more than listing_lines gives for the whole file, which keeps the subtractions below from
// wrapping.
size_t group_lines_listing(const std::string& file, const std::string& group,
                           const std::string& user) {
  size_t count = 0;
  for (const std::string& line : grelm_model::split(file, '\n')) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || line.substr(0, colon) != group) continue;
    count += listing_lines(line, user);
  }
  return count;
}

// Whether the command should accept the name as a user. The length 5 keeps the NUL byte in the set
// of forbidden bytes, where a plain literal would end before it. The test for an empty name must
// come first, since front() and back() need a character.
bool valid_user(const std::string& u) {
  return !u.empty() && u.find_first_of(std::string(",:\n\r\0", 5)) == std::string::npos &&
         !grelm_tool::is_blank(u.front()) && !grelm_tool::is_blank(u.back());
}

// As for a user, except that a comma is allowed: it separates members, and a group's name stands
// before the colon.
bool valid_group(const std::string& g) {
  return !g.empty() && g.find_first_of(std::string(":\n\r\0", 4)) == std::string::npos &&
         !grelm_tool::is_blank(g.front()) && !grelm_tool::is_blank(g.back());
}

// Whether some line of `file`, listing or not, is a line of `group`.
bool has_lines(const std::string& file, const std::string& group) {
  for (const std::string& line : grelm_model::split(file, '\n')) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && line.substr(0, colon) == group) return true;
  }
  return false;
}

// Takes a copy, so the caller's list keeps its order. Repeated names stay, so two answers that
// differ in how often they name a group still differ.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// What the edit must leave a user, given what the lookup gave before; and
// whether it must refuse the whole command.
struct Expected {
  // No value means that the lookup gives the user no groups at all. Where refuses is set, this
  // holds the answer from before.
  Groups after;
  bool refuses;
};

// `names` without `group`; nullopt when nothing is left.
Groups without(const Groups& names, const std::string& group) {
  if (!names) return std::nullopt;
  std::vector<std::string> out;
  // Drops each occurrence, since a group with several lines may be named more than once.
  for (const std::string& n : *names) {
    if (n != group) out.push_back(n);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// set, delete and rename, for any user of the file; `named` for a user
// whom set names.
Expected expected_of_group_change(const std::string& kind, const std::string& group,
                                  bool named, const std::string& new_name, bool merge,
                                  const std::string& user, const Groups& before,
                                  const std::string& file) {
  size_t lines = listing_lines(file, user);
  size_t of_group = group_lines_listing(file, group, user);
  // The user's lines that belong to other groups, which are the ones left if this group's lines
  // stop listing the user.
  size_t others = lines - of_group;
  if (kind == "rename") {
    if (of_group == 0 || !before) return {before, false};
    // With a merge, a user of both groups ends with the new name once: from "g" and "h", renaming
    // g to h leaves "h". Replacing the name there would give "h" twice.
    bool in_both = std::count(before->begin(), before->end(), new_name) > 0;
    if (merge && in_both) return {without(before, group), false};
    std::vector<std::string> names = *before;
    std::replace(names.begin(), names.end(), group, new_name);
    return {names, false};
  }
  if (named) {
    // Above four lines the model expects no answer. A user on five lines, all of this group, can
    // be set, and ends with this group alone; with even one line elsewhere the command is refused.
    if (lines > 4) {
      if (others > 0) return {before, true};
      return {std::vector<std::string>{group}, false};
    }
    // Here the user is on four lines, none of them this group's, so listing the user in the group
    // would make a fifth.
    if (others >= 4) return {before, true};
    // The group is taken out before it is added, so that it is named once even if two of its lines
    // listed the user.
    std::vector<std::string> names = without(before, group).value_or(std::vector<std::string>());
    names.push_back(group);
    return {names, false};
  }
  if (of_group == 0) return {before, false};
  // Taking the group's lines from a user on too many could bring an answer back. With five lines,
  // one of them this group's, four would be left and the user would gain access, so the command is
  // refused. With none left, or still more than four, the answer stays empty.
  if (lines > 4) return {before, others > 0 && others <= 4};
  return {without(before, group), false};
}

// The counterpart for add, remove and remove --all, asked only about users whom the command names.
Expected expected(const std::string& kind, const std::string& group, const std::string& user,
                  const Groups& before, const std::string& file) {
  size_t lines = listing_lines(file, user);
  if (kind == "--all") return {std::nullopt, false};
  if (kind == "add") {
    bool has = before && std::count(before->begin(), before->end(), group) > 0;
    if (has) return {before, false};
    // Four lines are the limit, so one more is refused, as it is for a user already above it.
    if (lines >= 4) return {before, true};
    std::vector<std::string> names = before.value_or(std::vector<std::string>());
    names.push_back(group);
    return {names, false};
  }
  size_t of_group = group_lines_listing(file, group, user);
  size_t left = lines - of_group;
  // Removal must not give access: of six lines, two of this group, four would remain and begin to
  // count. With five or more left the user still has no answer, and the removal may go on.
  if (of_group > 0 && lines > 4 && left > 0 && left <= 4) return {before, true};
  if (!before) return {std::nullopt, false};
  std::vector<std::string> names;
  for (const std::string& n : *before) {
    if (n != group) names.push_back(n);
  }
  if (names.empty()) return {std::nullopt, false};
  return {names, false};
}

// Runs generated commands on generated files in the sandbox, works out from the old file what each
// should do, and compares that with the exit status, the file and the lookup. Mismatches are
// gathered as text, and empty text is a pass.
TEST(GrelmEntryEditProperty, OnlyTheNamedUsersAnswersChange) {
  SandboxRun run = run_sandboxed([] {
    // The fixed seed repeats the same choices on each run, so that a failure can be reproduced.
    // Both loops stop after the first edit that fails.
    std::mt19937 random(2024);
    // Whole line starts too, so that the groups' lines share members.
    const char* pieces[] = {"a", "b",  "ab", ":", ",", "\n",    "\n",   " ",
                            "\r", "g", "h",  "u", "\0", "\ng:", "\nh:"};
    std::string failures;
    int changed = 0, refused = 0, unchanged = 0;
    std::map<std::string, int> changed_by;
    for (int f = 0; f < 100 && failures.empty(); ++f) {
      std::string file;
      size_t length = random() % 90;
      for (size_t n = 0; n < length; ++n) {
        const char* piece = pieces[random() % std::size(pieces)];
        // The NUL piece reads as an empty C string, so its byte has to be added by length.
        file += *piece ? std::string(piece) : std::string(1, '\0');
      }
      if (!write_group_file(file)) return std::string("write failed");
      // Up to eight edits follow one another on the same file, each starting from what the last
      // one left.
      for (int e = 0; e < 8 && failures.empty(); ++e) {
        std::set<std::string> members = members_of(file);
        std::vector<std::string> names(members.begin(), members.end());
        for (const char* fresh : {"new", "b", "u", "ab"}) names.push_back(fresh);
        std::vector<std::string> groups;
        for (const std::string& line : grelm_model::split(file, '\n')) {
          // A command line cannot carry a NUL byte.
          std::string name = line.substr(0, line.find(':'));
          if (line.find(':') != std::string::npos && !grelm_model::has_nul(name)) {
            groups.push_back(name);
          }
        }
        // No piece contains an "o", so "ops" has a line only after an earlier edit has made one;
        // until then it serves as the mistyped group.
        for (const char* fresh : {"g", "h", "ops"}) groups.push_back(fresh);
        const char* kinds[] = {"add", "add", "remove", "--all", "set", "delete", "rename"};
        std::string kind = kinds[random() % std::size(kinds)];
        std::string group = groups[random() % groups.size()];
        std::string new_name = groups[random() % groups.size()];
        bool create = random() % 4 != 0, merge = random() % 2 != 0;
        std::vector<std::string> users;
        // set draws no user or one, the others one or two, and the same name may come twice.
        for (size_t n = (kind == "set" ? 0 : 1) + random() % 2; n > 0; --n)
          users.push_back(names[random() % names.size()]);
        if (kind == "delete" || kind == "rename") users.clear();
        std::vector<std::string> words = {kind == "--all" ? "remove" : kind};
        if (create && (kind == "add" || kind == "set")) words.push_back("--create");
        if (merge && kind == "rename") words.push_back("--merge");
        if (kind == "--all") {
          words.push_back("--all");
        } else {
          words.push_back("--");
          words.push_back(group);
        }
        if (kind == "rename") {
          words.push_back(new_name);
        } else if (kind != "--all") {
          words.insert(words.end(), users.begin(), users.end());
        } else {
          words.push_back("--");
          words.insert(words.end(), users.begin(), users.end());
        }

        std::set<std::string> everyone = members;
        everyone.insert(users.begin(), users.end());
        std::map<std::string, Groups> before;
        // The answers must be taken before the command runs, because the lookup reads the file
        // that the command rewrites.
        for (const std::string& u : everyone) before[u] = lookup(u.c_str());
        CliRun edit = run_cli(words);
        std::string now = file_bytes(kGroupFilePath);
        // Names that appear only in the new file are checked too, so that an edit cannot bring in
        // a user unnoticed.
        for (const std::string& u : members_of(now)) everyone.insert(u);

        bool named_valid = std::all_of(users.begin(), users.end(), valid_user) &&
                           (kind == "--all" || valid_group(group)) &&
                           (kind != "rename" || valid_group(new_name));
        // A group with no line is a typo, but for add and set told to
        // make it.
        bool makes = create && (kind == "add" || kind == "set");
        bool typo = kind != "--all" && !makes && !has_lines(file, group);
        bool refuses = !named_valid || typo;
        // remove --all takes users: a group's name that no line lists as
        // a member is a slip, refused.
        for (const std::string& u : users) {
          refuses = refuses || (kind == "--all" && has_lines(file, u) && !members.count(u));
        }
        // A name first seen in the new file: what the model of the lookup
        // gave it in the old one.
        for (const std::string& u : everyone) {
          if (!before.count(u)) before[u] = grelm_model::model_groups(file, u);
        }
        // Starting from the old answers makes "unchanged" the expectation for each user that the
        // branches below do not touch.
        std::map<std::string, Groups> want = before;
        bool whole_group = kind == "set" || kind == "delete" || kind == "rename";
        bool renames_onto = kind == "rename" && new_name != group && has_lines(file, new_name);
        if (!refuses && renames_onto && !merge) {
          refuses = true;
        } else if (!refuses && whole_group && !(kind == "rename" && new_name == group)) {
          // These commands can alter users they do not name, as when set drops a member, so
          // everyone is judged, and one refusal refuses the whole command.
          for (const std::string& u : everyone) {
            bool named = std::count(users.begin(), users.end(), u) > 0;
            Expected x = expected_of_group_change(kind, group, named, new_name, merge, u,
                                                  before[u], file);
            refuses = refuses || x.refuses;
            want[u] = x.after;
          }
        } else if (!refuses && !whole_group) {
          for (const std::string& u : users) {
            Expected x = expected(kind, group, u, before[u], file);
            refuses = refuses || x.refuses;
            want[u] = x.after;
          }
        }
        std::string what = "file " + grelm_tool::escaped(file) + ", command";
        for (const std::string& w : words) what += " " + grelm_tool::escaped(w);
        what += ":\n";
        if (refuses) {
          // A refusal must exit with 1 and leave the file the same byte for byte.
          if (edit.status != 1 || now != file) {
            failures += what + "  should be refused, exit " + std::to_string(edit.status) + "\n";
          }
          ++refused;
          continue;
        }
        if (edit.status != 0) {
          failures += what + "  exit " + std::to_string(edit.status) + ": " + edit.err;
          continue;
        }
        for (const std::string& u : everyone) {
          Groups got = lookup(u.c_str());
          bool same =
              got.has_value() == want[u].has_value() && (!got || sorted(*got) == sorted(*want[u]));
          if (!same) {
            failures += what + "  user " + grelm_tool::escaped(u) + ": before " +
                        describe(before[u]) + ", after " +
                        describe(got) + ", wanted " + describe(want[u]) + "\n";
          }
        }
        (now == file ? unchanged : changed)++;
        if (now != file) ++changed_by[kind];
        // Keeps the model's copy equal to the file on disk, from which the next edit's
        // expectations are drawn.
        file = now;
      }
    }
    // The generated edits must reach every outcome, or the rule is not
    // being tested.
    if (changed < 80 || refused < 20 || unchanged < 10) {
      // A failure above ends the loops early, so these messages may then appear beside it merely
      // because few edits were run.
      failures += "too few edits of a kind: " + std::to_string(changed) + " changed, " +
                  std::to_string(refused) + " refused, " + std::to_string(unchanged) +
                  " with nothing to change\n";
    }
    for (const char* kind : {"add", "remove", "--all", "set", "delete", "rename"}) {
      // Indexing the map gives 0 for a kind that never changed a file, so such a kind is reported
      // as well.
      if (changed_by[kind] < 10) {
        failures += std::string("too few changes by ") + kind + ": " +
                    std::to_string(changed_by[kind]) + "\n";
      }
    }
    return failures;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace grelm_test
