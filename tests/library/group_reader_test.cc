// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grelm_entry.h"
#include "reader_table.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

using GroupCase = ReaderCase<GroupResult>;

// A blank line gives no result; a refused one gives kRefused, and reading goes on with the next. A
// line needs exactly one colon and no NUL. Nothing after the colon means no members, but "g:,"
// gives two empty ones. Spaces and \r stay in the names. The s suffix keeps the bytes after an
// embedded NUL.
const GroupCase kGroupCases[] = {
    {"", {}},
    {"staff:a,b,c\n", {Group{"staff", {"a", "b", "c"}}}},
    {"staff:\n", {Group{"staff", {}}}},
    {":a\n", {Group{"", {"a"}}}},
    {":\n", {Group{"", {}}}},
    {"staff:a,,b,\n", {Group{"staff", {"a", "", "b", ""}}}},
    {"g:,\n", {Group{"g", {"", ""}}}},
    {",:,\n", {Group{",", {"", ""}}}},
    {"staff:a:b\nstaff\nx:y\n", {kRefused, kRefused, Group{"x", {"y"}}}},
    {"staff::b\n::\nx:y\n", {kRefused, kRefused, Group{"x", {"y"}}}},
    {"g: a, b \n", {Group{"g", {" a", " b "}}}},
    {"g:a\r\n", {Group{"g", {"a\r"}}}},
    {"\n\ng:a\n\n\nh:b", {Group{"g", {"a"}}, Group{"h", {"b"}}}},
    {":", {Group{"", {}}}},
    {"g:a\0b\nh:c\n"s, {kRefused, Group{"h", {"c"}}}},
    {"g\0:a\nh:c\n"s, {kRefused, Group{"h", {"c"}}}},
};

class GroupTable : public testing::TestWithParam<StreamKind> {};

TEST_P(GroupTable, ReadsEachCaseRecordByRecord) {
  expect_table(kGroupCases, GetParam(), next_group);
}

INSTANTIATE_TEST_SUITE_P(Streams, GroupTable,
                         testing::Values(StreamKind::kFile, StreamKind::kByteAtATime),
                         StreamKindLabel());

// Passes by returning without a crash.
TEST(GroupReader, FreeAcceptsNull) { grelm_entry_free_group(nullptr); }

TEST(GroupReader, ManyMembersOnALongLine) {
  std::string line = "big:";
  std::vector<std::string> members;
  for (int i = 0; i < 20000; ++i) {
    members.push_back("member" + std::to_string(i));
    // A comma before the first member would add an empty one.
    line += (i ? "," : "") + members.back();
  }
  StreamPtr stream = file_of(line + "\nnext:x\n");
  EXPECT_EQ(next_group(stream.get()), (Group{"big", members}));
  // Shows that the long line, 228,893 bytes before its line feed, was consumed to its end and no
  // further.
  EXPECT_EQ(next_group(stream.get()), (Group{"next", {"x"}}));
}

}  // namespace
}  // namespace grelm_test
