/*
 * Checks a reader that takes one group record per call from a stream, by comparing successive
 * results with a table of inputs. The table runs once per stream kind, and separate tests cover
 * freeing null and a very long line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grelm_entry.h"
#include "records.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

struct GroupCase {
  std::string input;
  std::vector<GroupResult> expected;  // one per call; then the stream ends
};

// A blank line yields no result, while a malformed one costs a refused call. "staff:" has no
// members, but "g:," has two empty ones. The s suffix keeps bytes after a NUL, where a plain
// literal would end.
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
    {"g: a, b \n", {Group{"g", {" a", " b "}}}},
    {"g:a\r\n", {Group{"g", {"a\r"}}}},
    {"\n\ng:a\n\n\nh:b", {Group{"g", {"a"}}, Group{"h", {"b"}}}},
    {":", {Group{"", {}}}},
    {"g:a\0b\nh:c\n"s, {kRefused, Group{"h", {"c"}}}},
    {"g\0:a\nh:c\n"s, {kRefused, Group{"h", {"c"}}}},
};

class GroupTable : public testing::TestWithParam<StreamKind> {};

TEST_P(GroupTable, ReadsEachCaseRecordByRecord) {
  for (const GroupCase& c : kGroupCases) {
    SCOPED_TRACE("input " + escaped(c.input) + " from " + kind_name(GetParam()));
    StreamPtr stream = open_stream(GetParam(), c.input);
    // A null stream ends the whole test here, before the calls below could use it.
    ASSERT_NE(stream, nullptr);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(next_group(stream.get()), c.expected[i]) << "call " << i;
    }
    // A refused line and the end of input give the same result, so feof() tells them apart.
    EXPECT_EQ(next_group(stream.get()), kRefused) << "after the last record";
    EXPECT_TRUE(feof(stream.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, GroupTable,
                         testing::Values(StreamKind::kFile, StreamKind::kByteAtATime),
                         StreamKindLabel());

TEST(GroupReader, FreeAcceptsNull) { grelm_entry_free_group(nullptr); }

TEST(GroupReader, ManyMembersOnALongLine) {
  std::string line = "big:";
  std::vector<std::string> members;
  for (int i = 0; i < 20000; ++i) {
    members.push_back("member" + std::to_string(i));
    line += (i ? "," : "") + members.back();
  }
  StreamPtr stream = file_of(line + "\nnext:x\n");
  EXPECT_EQ(next_group(stream.get()), (Group{"big", members}));
  // Shows that the long line was consumed exactly up to its line feed.
  EXPECT_EQ(next_group(stream.get()), (Group{"next", {"x"}}));
}

}  // namespace
}  // namespace grelm_test
