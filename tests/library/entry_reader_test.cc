// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grelm_entry.h"
#include "reader_table.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

using EntryCase = ReaderCase<EntryResult>;

Entry E(std::string name, std::string value) { return {name, value, std::nullopt}; }
Entry E(std::string name, std::string value, std::string extra) {
  return {name, value, extra};
}

// "a:", a NUL, filler and a line feed: `bytes` in all. The first buffer
// takes 255 bytes per read, so 255 puts the line feed on its last byte.
std::string nul_line(size_t bytes) { return "a:"s + '\0' + std::string(bytes - 4, 'x') + "\n"; }

const EntryCase kEntryCases[] = {
    {"", {}},
    {"\n\n\n", {}},
    {"\n\n\nabc:d\n", {E("abc", "d")}},
    {"a:b\n", {E("a", "b")}},
    {"a:b:c\n", {E("a", "b", "c")}},
    {"a:b:c:d\na:b:c:d:e\nx:y\n", {kRefused, kRefused, E("x", "y")}},
    {"a:b::\na:::\nx:y\n", {kRefused, kRefused, E("x", "y")}},
    {"abc\nx:y\n", {kRefused, E("x", "y")}},
    {":\n", {E("", "")}},
    {"a::\n", {E("a", "", "")}},
    {"::\n", {E("", "", "")}},
    {" a : b \n", {E(" a ", " b ")}},
    {"a:b\r\n", {E("a", "b\r")}},
    {"a:b\r\nc:d:e\r\n", {E("a", "b\r"), E("c", "d", "e\r")}},
    {"a:b\n\n\nc:d\n\n", {E("a", "b"), E("c", "d")}},
    {"a:b", {E("a", "b")}},
    {"x:y\nab", {E("x", "y"), kRefused}},
    // A last line of one byte is data like any other.
    {":", {E("", "")}},
    {"x:y\n:", {E("x", "y"), E("", "")}},
    // A NUL byte refuses its whole line and never joins or splits lines.
    {"a:\0b\nc:d\n"s, {kRefused, E("c", "d")}},
    {"a:b\0\nc:d\n"s, {kRefused, E("c", "d")}},
    {"\0\nc:d\n"s, {kRefused, E("c", "d")}},
    {"x:y\na:\0b"s, {E("x", "y"), kRefused}},
    {"a\0:b\n:\0\n\0\n"s, {kRefused, kRefused, kRefused}},
    // ... where its line feed falls at the first buffer's edge, the line
    // after it is still a line of its own ...
    {nul_line(254) + "c:d\n", {kRefused, E("c", "d")}},
    {nul_line(255) + "c:d\n", {kRefused, E("c", "d")}},
    {nul_line(256) + "c:d\n", {kRefused, E("c", "d")}},
    // ... and the tail of a long one, past the first buffer, is never read
    // as a record.
    {"x\0"s + std::string(300, 'y') + ":tail:ok\nc:d\n", {kRefused, E("c", "d")}},
    // ... nor is the line after one whose NUL comes in the second read,
    // with the line feed on that read's last byte.
    {"a:" + std::string(253, 'x') + '\0' + std::string(254, 'y') + "\nc:d\n",
     {kRefused, E("c", "d")}},
};

class EntryTable : public testing::TestWithParam<StreamKind> {};

TEST_P(EntryTable, ReadsEachCaseRecordByRecord) {
  expect_table(kEntryCases, GetParam(), next_entry);
}

INSTANTIATE_TEST_SUITE_P(Streams, EntryTable,
                         testing::Values(StreamKind::kFile, StreamKind::kByteAtATime),
                         StreamKindLabel());

TEST(EntryReader, FreeAcceptsNull) { grelm_entry_free(nullptr); }

TEST(EntryReader, LeavesTheStreamAtTheNextLine) {
  StreamPtr stream = file_of("a:b\nrest of the file\n");
  ASSERT_EQ(next_entry(stream.get()), E("a", "b"));
  char buf[64];
  ASSERT_NE(fgets(buf, sizeof buf, stream.get()), nullptr);
  EXPECT_STREQ(buf, "rest of the file\n");
}

}  // namespace
}  // namespace grelm_test
