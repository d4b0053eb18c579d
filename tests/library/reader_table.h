// SPDX-License-Identifier: Apache-2.0
// The loop that runs a table of reader cases: each input, over each stream
// kind, must give its records and refusals in order and then the end of a
// clean stream.
#ifndef GRELM_TEST_READER_TABLE_H
#define GRELM_TEST_READER_TABLE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records.h"
#include "test_streams.h"

namespace grelm_test {

template <typename Result>
struct ReaderCase {
  std::string input;
  std::vector<Result> expected;  // one per call; then the stream ends
};

template <typename Result, size_t N>
void expect_table(const ReaderCase<Result> (&cases)[N], StreamKind kind,
                  Result (*next)(FILE*)) {
  for (const ReaderCase<Result>& c : cases) {
    SCOPED_TRACE("input " + escaped(c.input) + " from " + kind_name(kind));
    StreamPtr stream = open_stream(kind, c.input);
    ASSERT_NE(stream, nullptr);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(next(stream.get()), c.expected[i]) << "call " << i;
    }
    EXPECT_EQ(next(stream.get()), std::nullopt) << "after the last record";
    EXPECT_TRUE(feof(stream.get()));
    EXPECT_FALSE(ferror(stream.get()));
  }
}

}  // namespace grelm_test

#endif  // GRELM_TEST_READER_TABLE_H
