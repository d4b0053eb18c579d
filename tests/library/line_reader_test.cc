// SPDX-License-Identifier: Apache-2.0
// Line lengths, chunked delivery and read errors, seen through the readers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "grelm_entry.h"
#include "records.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

Entry E(std::string name, std::string value) { return {name, value, std::nullopt}; }

// Lengths around the first buffer (256 bytes) and its first two doublings,
// counted with the line feed.
TEST(LongLines, AreReadWholeAtEveryLengthAroundBufferSizes) {
  for (size_t bytes : {3, 254, 255, 256, 257, 258, 510, 511, 512, 513, 1023, 1024, 1025}) {
    std::string value(bytes - 3, 'v');  // "a:" + value + "\n"
    for (bool terminated : {true, false}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, terminated " << terminated);
      std::string text = "a:" + value + "\n" + "c:" + value;
      if (terminated) text += "\n";
      for (StreamKind kind : {StreamKind::kFile, StreamKind::kByteAtATime}) {
        StreamPtr stream = open_stream(kind, text);
        EXPECT_EQ(next_entry(stream.get()), E("a", value));
        EXPECT_EQ(next_entry(stream.get()), E("c", value));
        EXPECT_EQ(next_entry(stream.get()), kRefused);
      }
    }
  }
}

TEST(LongLines, MultiMegabyteLine) {
  std::string value(5 << 20, 'm');
  StreamPtr stream = file_of("k:" + value + ":x\nnext:1\n");
  EXPECT_EQ(next_entry(stream.get()), (Entry{"k", value, "x"}));
  EXPECT_EQ(next_entry(stream.get()), E("next", "1"));
}

TEST(LongLines, NulDeepInsideALongLineRefusesItWhole) {
  std::string text = "a:" + std::string(3000, 'x') + '\0' + std::string(3000, 'y') + ":z\n";
  StreamPtr stream = file_of(text + "next:1\n");
  EXPECT_EQ(next_entry(stream.get()), kRefused);
  EXPECT_EQ(next_entry(stream.get()), E("next", "1"));
}

// The cap: a line holds at most 2^30 - 1 bytes, its line feed included.
constexpr size_t kCap = (size_t{1} << 30) - 1;

struct CapCase {
  size_t line_bytes;  // "a:" + filler + ending, with the line feed if any
  bool terminated;
  bool read;
};

TEST(LineCap, HoldsForTerminatedAndLastLines) {
  const CapCase cases[] = {
      {kCap, true, true},
      {kCap + 1, true, false},
      {kCap, false, true},
      {kCap + 1, false, false},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line_bytes << " bytes, terminated " << c.terminated);
    size_t filler = c.line_bytes - 2 - (c.terminated ? 1 : 0);
    std::string tail = c.terminated ? "\nnext:1\n" : "";
    StreamPtr stream = generated_stream("a:", 'x', filler, tail);
    GrelmEntry* entry = grelm_entry_get(stream.get());
    if (c.read) {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(strlen(entry->value), filler);
      EXPECT_EQ(entry->value[filler - 1], 'x');
    } else {
      EXPECT_EQ(entry, nullptr);
    }
    grelm_entry_free(entry);
    if (c.terminated) {
      EXPECT_EQ(next_entry(stream.get()), E("next", "1"));
    }
    EXPECT_EQ(next_entry(stream.get()), kRefused);
    EXPECT_TRUE(feof(stream.get()));
  }
}

// Unterminated last lines of exactly the cap's length fill the buffer to
// its last byte, so a reader that looks one byte past its line would leave
// the buffer, which the sanitizer build sees.
TEST(LineCap, LastLinesOfTheCapsLengthInEachShape) {
  size_t filler = kCap - 4;  // "a:" or "g:", and two bytes of tail
  {
    StreamPtr stream = generated_stream("a:", 'x', filler, ":z");
    GrelmEntry* entry = grelm_entry_get(stream.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(strlen(entry->value), filler);
    EXPECT_STREQ(entry->extra, "z");
    grelm_entry_free(entry);
    EXPECT_EQ(next_entry(stream.get()), kRefused);
  }
  {
    StreamPtr stream = generated_stream("g:", 'x', filler, ",m");
    GrelmEntryGroup* group = grelm_entry_get_group(stream.get());
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->name, "g");
    ASSERT_NE(group->members[0], nullptr);
    ASSERT_NE(group->members[1], nullptr);
    EXPECT_EQ(group->members[2], nullptr);
    EXPECT_EQ(strlen(group->members[0]), filler);
    EXPECT_STREQ(group->members[1], "m");
    grelm_entry_free_group(group);
    EXPECT_EQ(next_group(stream.get()), kRefused);
  }
}

// A read error right at the cap refuses the line.
TEST(LineCap, ReadErrorAtTheCap) {
  for (int error : {EIO, EAGAIN}) {
    SCOPED_TRACE(strerrorname_np(error));
    StreamPtr stream = generated_stream("a:", 'x', kCap - 2, "", error);
    EXPECT_EQ(next_entry(stream.get()), kRefused);
    EXPECT_TRUE(ferror(stream.get()));
  }
}

// The part of an overlong line past the cap is skipped, not read as a line.
TEST(LineCap, TailOfAnOverlongLineIsNeverARecord) {
  StreamPtr stream = generated_stream("a", 'x', kCap + 4096, ":tail\nnext:1\n");
  EXPECT_EQ(next_entry(stream.get()), kRefused);
  EXPECT_EQ(next_entry(stream.get()), E("next", "1"));
}

struct ErrorCase {
  std::string text;
  size_t fail_after;
  std::vector<EntryResult> before_error;
};

// A read error in the middle of a line refuses the line; what came before
// it is intact, and the error indicator stays set for the caller.
TEST(ReadErrors, RefuseThePartialLine) {
  std::string long_value(700, 'v');
  const ErrorCase cases[] = {
      {"a:b\nc:d\n", 0, {}},
      {"a:b\nc:d\n", 4, {E("a", "b")}},
      {"a:b\nc:d\n", 6, {E("a", "b")}},
      {"a:b\nc:d\n", 7, {E("a", "b")}},
      {"a:b\nc:" + long_value + "\n", 300, {E("a", "b")}},
      {"a:b\nc:" + long_value + "\n", 600, {E("a", "b")}},
  };
  // stdio hands over what it read before an EAGAIN, with the error
  // indicator set, where it drops it for other errors.
  for (const ErrorCase& c : cases) {
    for (auto [max_read, error] : {std::pair{size_t{1}, EIO}, std::pair{SIZE_MAX, EIO},
                                   std::pair{size_t{1}, EAGAIN}, std::pair{SIZE_MAX, EAGAIN}}) {
      SCOPED_TRACE("input " + escaped(c.text).substr(0, 40) + " failing after " +
                   std::to_string(c.fail_after) + " with " + strerrorname_np(error) +
                   ", max read " + std::to_string(max_read));
      StreamPtr stream = stream_of(
          c.text, {.max_read = max_read, .fail_after = c.fail_after, .error = error});
      for (const EntryResult& expected : c.before_error) {
        EXPECT_EQ(next_entry(stream.get()), expected);
      }
      EXPECT_EQ(next_entry(stream.get()), kRefused);
      EXPECT_TRUE(ferror(stream.get()));
    }
  }
}

TEST(ReadErrors, GroupReaderRefusesThePartialLineToo) {
  StreamPtr stream = stream_of("g:a,b\nh:c,d\n", {.fail_after = 9});
  EXPECT_EQ(next_group(stream.get()), (Group{"g", {"a", "b"}}));
  EXPECT_EQ(next_group(stream.get()), kRefused);
  EXPECT_TRUE(ferror(stream.get()));
}

}  // namespace
}  // namespace grelm_test
