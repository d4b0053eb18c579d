// SPDX-License-Identifier: Apache-2.0
// The diff of the whole-file commands keeps every line it can: its kept
// lines are as many as the longest common subsequence holds, and its
// steps rebuild both files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "whole/minimal_diff.h"

namespace grelm_test {
namespace {

using grelm_tool::DiffStep;
using grelm_tool::TextLine;

// The length of a longest common subsequence, the slow sure way.
size_t common_length(const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
  std::vector<std::vector<size_t>> table(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1
                                 : std::max(table[i + 1][j], table[i][j + 1]);
    }
  }
  return table[0][0];
}

// Checks that the steps rebuild both files, keep only equal lines, and
// keep as many as can be kept.
void expect_minimal(const std::string& old_file, const std::string& new_file) {
  std::vector<TextLine> a = grelm_tool::text_lines(old_file), b = grelm_tool::text_lines(new_file);
  std::vector<DiffStep> steps = grelm_tool::minimal_steps(a, b);
  size_t i = 0, j = 0, kept = 0;
  for (const DiffStep& step : steps) {
    switch (step.kind) {
      case DiffStep::Kind::kKeep:
        ASSERT_EQ(step.old_line, i);
        ASSERT_EQ(step.new_line, j);
        ASSERT_TRUE(a[i] == b[j]);
        ++i, ++j, ++kept;
        break;
      case DiffStep::Kind::kDrop:
        ASSERT_EQ(step.old_line, i++);
        break;
      case DiffStep::Kind::kInsert:
        ASSERT_EQ(step.new_line, j++);
        break;
    }
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  EXPECT_EQ(kept, common_length(a, b)) << "from:\n" << old_file << "to:\n" << new_file;
}

TEST(MinimalDiff, KeepsEveryLineThatBothFilesHoldInOrder) {
  struct Case {
    const char* old_file;
    const char* new_file;
  } cases[] = {
      {"", ""},
      {"", "a\n"},
      {"a\n", ""},
      {"a\nb\nc\n", "a\nb\nc\n"},
      // A group moved from the end to the start: the ends differ, the
      // middle is kept.
      {"a\nb\nc\nd\n", "d\na\nb\nc\n"},
      {"x\na\nb\nc\ny\n", "y\na\nb\nc\nx\n"},
      {"a\nb\na\nb\n", "b\na\nb\na\n"},
      // The last line without its line feed differs from the same text
      // with one.
      {"a\nb", "a\nb\n"},
      {"a\nb\nc\n", "c\nb\na\n"},
  };
  for (const Case& c : cases) expect_minimal(c.old_file, c.new_file);
}

TEST(MinimalDiff, KeepsAsManyAsTheSlowSearchOnRandomFiles) {
  std::mt19937 random(48);
  for (int round = 0; round < 400; ++round) {
    std::string files[2];
    for (std::string& file : files) {
      for (size_t n = random() % 30; n > 0; --n) {
        file += std::string(1, "abcde"[random() % 5]) + "\n";
      }
    }
    expect_minimal(files[0], files[1]);
  }
}

}  // namespace
}  // namespace grelm_test
