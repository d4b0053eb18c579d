// SPDX-License-Identifier: Apache-2.0
// Read errors injected at every byte offset of a stream of mixed lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// Valid, refused, empty and long lines, for both readers.
const std::string kSample = "a:b\n\nno colon here\nx:y:z\n\n\n" + "long:"s +
                            std::string(600, 'L') + ":end\n" + "nul:\0inside\n"s +
                            "g:m1,m2,,m3\n" + "a:b:c:d\n" + "last:line";

// Calls `next` until the stream's error indicator is set, returning every
// result before the failing call; that call must return nothing.
template <typename Result>
std::vector<Result> read_until_error(FILE* stream, const std::function<Result(FILE*)>& next) {
  std::vector<Result> results;
  for (size_t calls = 0; calls <= kSample.size(); ++calls) {
    Result result = next(stream);
    if (ferror(stream)) {
      EXPECT_EQ(result, std::nullopt) << "a record from the failing call";
      return results;
    }
    results.push_back(std::move(result));
  }
  ADD_FAILURE() << "the error indicator was never set";
  return results;
}

// What the reader gives on a clean stream of the same lines, up to the
// last line that was complete before the failure.
template <typename Result>
std::vector<Result> clean_results(size_t fail_after, const std::function<Result(FILE*)>& next) {
  std::string prefix = kSample.substr(0, fail_after);
  prefix.resize(prefix.rfind('\n') + 1);  // npos + 1 == 0: nothing complete
  StreamPtr stream = file_of(prefix);
  std::vector<Result> results;
  while (!feof(stream.get())) results.push_back(next(stream.get()));
  results.pop_back();  // the call that met the end of the stream
  return results;
}

template <typename Result>
void check_every_offset(const std::function<Result(FILE*)>& next) {
  for (size_t max_read : {size_t{1}, size_t{SIZE_MAX}}) {
    for (size_t k = 0; k <= kSample.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "EIO after " << k << " bytes, " << max_read
                                      << " bytes per read at most");
      StreamPtr stream = stream_of(kSample, {.max_read = max_read, .fail_after = k});
      std::vector<Result> got = read_until_error(stream.get(), next);
      std::vector<Result> want = clean_results(k, next);
      ASSERT_EQ(got, want);
    }
  }
}

TEST(InjectedReadErrors, EntryReaderAtEveryOffset) {
  check_every_offset<EntryResult>(next_entry);
}

TEST(InjectedReadErrors, GroupReaderAtEveryOffset) {
  check_every_offset<GroupResult>(next_group);
}

}  // namespace
}  // namespace grelm_test
