// SPDX-License-Identifier: Apache-2.0
// `list`'s counts, from one walk that keeps a count per name, against
// their meaning: the users whom the lookup gives each group, among the
// names that `members` lists.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "check/group_counts.h"
#include "cli_runner.h"
#include "lookup/group_file_source.h"
#include "text/escape.h"
#include "text/names.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// Every piece between commas, colons and line feeds: each user that a
// line may list.
std::set<std::string> pieces_of(const std::string& file) {
  std::set<std::string> pieces;
  std::string piece;
  // The added line feed ends the last piece even where the file has no line feed of its own; "g:a"
  // gives g and a.
  for (char c : file + "\n") {
    if (c == ',' || c == ':' || c == '\n') {
      if (!piece.empty()) pieces.insert(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return pieces;
}

TEST(GroupCounts, AreTheUsersWhomTheLookupGivesEachGroup) {
  // The s suffix keeps the NUL byte in "a\0b" and the text after it, which a plain literal would
  // cut off there.
  std::vector<std::string> files = {
      "admins:alice,bob\nstaff:alice, carol\r\nweb:alice,,erin,\nops:alice\nbackup:alice\n"
      "x y :bob\nempty:\nnotes\ndev:frank,frank,a:b\nstaff:erin,alice\n:guest\ng:a\0b\n"s,
      "g:a\ng:a\ng:b\nh:a\nh:b,b\ni:b\nj:b\n"s};
  // A fixed seed makes the same 80 files on each run, so a failure can be repeated.
  std::mt19937 random(3);
  const char* pieces[] = {"a", "b", "c", "ab", ":", ",", "\n", "\n", " ", "\r", "g", "h"};
  for (int i = 0; i < 80; ++i) {
    std::string file;
    for (int n = 0; n < 70; ++n) file += pieces[random() % std::size(pieces)];
    files.push_back(file);
  }
  for (const std::string& text : files) {
    SCOPED_TRACE("file " + grelm_tool::escaped(text));
    TempFile file(text);
    std::map<std::string, size_t> want;
    for (const std::string& user : pieces_of(text)) {
      // Pieces refused as user names add nothing to the wanted counts, so a count that took them
      // in would fail below.
      if (!grelm_tool::user_name_refusal(user).empty()) continue;
      grelm::LookupResult found =
          grelm::lookup_group_file(file.path().c_str(), user.data(), user.size());
      // A set, so a user counts once for a group however often the lookup names it, as might
      // happen for a on the two g lines of the third file.
      std::set<std::string> groups;
      for (char** g = found.groups; g != nullptr && *g != nullptr; ++g) groups.insert(*g);
      g_strfreev(found.groups);
      for (const std::string& group : groups) ++want[group];
    }
    std::vector<grelm_tool::GroupCount> counts;
    ASSERT_EQ(grelm_tool::count_group_members(file.path().c_str(), &counts), 0);
    std::set<std::string> listed;
    for (const grelm_tool::GroupCount& count : counts) {
      EXPECT_TRUE(listed.insert(count.group).second) << count.group;
      // A listed group that no user was given, such as "empty", must count 0.
      EXPECT_EQ(count.members, want.count(count.group) ? want[count.group] : 0) << count.group;
    }
    // The loop above sees only listed groups; this one catches a group that the lookup gives but
    // the counts leave out.
    for (const auto& [group, members] : want) EXPECT_EQ(listed.count(group), 1u) << group;
  }
}

}  // namespace
}  // namespace grelm_test
