// SPDX-License-Identifier: Apache-2.0
// The rules header's tests that the lookup and the command share: where a
// hit is a whole member, how a member is cut at its colons, and what a
// reader sees of bytes that hold a NUL.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/group_line.h"

namespace grelm_test {
namespace {

TEST(GroupLine, IsMemberAtTellsWholeMembersFromPartsOfThem) {
  struct Case {
    std::string_view members;  // a line's member list, after its colon
    size_t at;                 // where the hit starts in it
    size_t size;
    bool member;
  } cases[] = {
      {"bob", 0, 3, true},          // the whole list
      {"bob,al", 4, 2, true},       // the last member, at the line's end
      {"al,bob", 0, 2, true},       // the first, closed by a comma
      {"x,bob,y", 2, 3, true},      // between two commas
      {"bobby", 0, 3, false},       // runs on past the hit
      {"x,abob", 3, 3, false},      // starts before the hit
      {"x,bob:y", 2, 3, false},     // a later colon is part of the member
      {"x:bob", 2, 3, false},       // and so is one before it
      {"x,bob\r", 2, 3, false},     // a carriage return too
      {",bob", 1, 3, true},         // after an empty member
  };
  for (const Case& c : cases) {
    const char* begin = c.members.data();
    const char* end = begin + c.members.size();
    EXPECT_EQ(grelm::is_member_at(begin, end, begin + c.at, c.size), c.member)
        << c.members << " at " << c.at;
  }
  // The list's start opens a member only in its own list: a hit before it
  // is in the group name.
  std::string_view line = "g,bob:bob";
  const char* members = line.data() + line.find(':') + 1;
  EXPECT_FALSE(grelm::is_member_at(members, line.data() + line.size(), line.data() + 2, 3));
}

TEST(GroupLine, NameAndMembersAreCutAtTheFirstColon) {
  std::string_view text = "ops:ann,b:c";
  grelm::GroupLine line = grelm::group_line(text.data(), text.data() + text.size());
  EXPECT_EQ(line.name(), "ops");
  EXPECT_EQ(line.members(), "ann,b:c");
  std::string_view bare = "ops:";
  line = grelm::group_line(bare.data(), bare.data() + bare.size());
  EXPECT_EQ(line.name(), "ops");
  EXPECT_EQ(line.members(), "");
}

TEST(GroupLine, ColonPartsKeepEmptyOnesAndMarkTheLast) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string, bool>> parts;
  } cases[] = {
      {"bob", {{"bob", true}}},
      {"", {{"", true}}},
      {"a:b", {{"a", false}, {"b", true}}},
      {":b:", {{"", false}, {"b", false}, {"", true}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> parts;
    grelm::for_each_colon_part(c.text, [&](std::string_view part, bool last) {
      parts.emplace_back(std::string(part), last);
    });
    EXPECT_EQ(parts, c.parts) << c.text;
  }
}

TEST(GroupLine, AsReadDropsNulBytesAndCopiesOnlyThen) {
  std::string storage = "left over";
  std::string_view plain = "ann,bob";
  std::string_view read = grelm::as_read(plain.data(), plain.data() + plain.size(), &storage);
  EXPECT_EQ(read, plain);
  EXPECT_EQ(read.data(), plain.data());
  std::string with_nul("a\0nn,\0\0bob\0", 11);
  read = grelm::as_read(with_nul.data(), with_nul.data() + with_nul.size(), &storage);
  EXPECT_EQ(read, "ann,bob");
  std::string only_nul(3, '\0');
  EXPECT_EQ(grelm::as_read(only_nul.data(), only_nul.data() + 3, &storage), "");
}

}  // namespace
}  // namespace grelm_test
