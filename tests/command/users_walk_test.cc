// SPDX-License-Identifier: Apache-2.0
// One walk for many users against what the lookup and the one-user hints
// say of each: the walk looks names up by the words of each line, and a
// name that it failed to find there would lose its answer or a hint.
#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/users_walk.h"
#include "cli_runner.h"
#include "lookup/group_file_source.h"
#include "text/escape.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// Every run of bytes between the line's cuts, and each as other cases
// and with a blank or a carriage return around it: the names that come
// near a line in every way that the hints name.
std::vector<std::string> users_near(const std::string& file) {
  std::vector<std::string> users = {"a", "A", "ab", "aB", "a b", "a:b", "g", " a", "a\r", "b,c"};
  std::string word;
  for (char c : file + "\n") {
    if (c == ',' || c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      if (!word.empty()) users.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return users;
}

TEST(UsersWalk, GivesEachUserWhatTheLookupAndItsOwnHintsGive) {
  std::vector<std::string> files = {
      "admins:alice,bob\nstaff:alice, carol\r\nweb:alice,,erin,\nops:alice\nbackup:alice\n"
      "x y :bob\nempty:\nnotes alice\ndev:frank,Frank,a:b\nstaff:erin\n:guest\n"s,
      "g:a\0b\nh:b\nlast:a"s, "one:Carol\t\n#c:carol\nalice bob:\nz:staff:carol\r\n"s};
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "b", "A", "ab", ":", ",", "\n", " ", "\t", "\r", "g", "\0"s};
  for (int i = 0; i < 60; ++i) {
    std::string file;
    for (int n = 0; n < 80; ++n) file += pieces[random() % std::size(pieces)];
    files.push_back(file);
  }
  for (const std::string& text : files) {
    SCOPED_TRACE("file " + grelm_tool::escaped(text));
    TempFile file(text);
    std::vector<std::string> users = users_near(text);
    grelm_tool::UsersWalk walk = grelm_tool::walk_for_users(file.path().c_str(), users);
    ASSERT_EQ(walk.error, 0);
    EXPECT_FALSE(walk.changed);
    ASSERT_EQ(walk.users.size(), users.size());
    for (size_t i = 0; i < users.size(); ++i) {
      const std::string& user = users[i];
      SCOPED_TRACE("user " + grelm_tool::escaped(user));
      grelm::LookupResult lookup =
          grelm::lookup_group_file(file.path().c_str(), user.data(), user.size());
      std::vector<std::string> groups;
      for (char** g = lookup.groups; g != nullptr && *g != nullptr; ++g) groups.push_back(*g);
      g_strfreev(lookup.groups);
      const grelm_tool::UserLines& got = walk.users[i];
      size_t listing = got.lines.size();
      EXPECT_EQ(lookup.status == grelm::LookupStatus::kTooMany, listing > grelm::kMaxGroups);
      EXPECT_EQ(lookup.status == grelm::LookupStatus::kNotListed, listing == 0);
      if (lookup.status == grelm::LookupStatus::kListed) {
        EXPECT_EQ(got.groups, groups);
      }
      std::vector<grelm_tool::NearMiss> hints =
          grelm_tool::near_misses(file.path().c_str(), user);
      ASSERT_EQ(got.hints.size(), hints.size());
      for (size_t h = 0; h < hints.size(); ++h) {
        EXPECT_EQ(got.hints[h].line, hints[h].line);
        EXPECT_EQ(got.hints[h].text, hints[h].text);
      }
    }
  }
}

}  // namespace
}  // namespace grelm_test
