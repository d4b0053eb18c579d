// The group-file scan, held against the reference model on generated files
// whose lines are long enough to exercise the vector search on every
// architecture the suite runs on.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "group_scan.h"
#include "models.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using Answer = std::optional<std::vector<std::string>>;

Answer scan(const std::string& file, const std::string& user) {
  // An exact-size copy, so that reading past the end is caught by the
  // sanitizer and valgrind runs.
  std::unique_ptr<char[]> bytes(new char[file.size()]);
  memcpy(bytes.get(), file.data(), file.size());
  char** raw = grelm::scan_groups(bytes.get(), file.size(), user.data(), user.size());
  if (raw == nullptr) return std::nullopt;
  std::vector<std::string> names(raw, raw + g_strv_length(raw));
  g_strfreev(raw);
  return names;
}

// Pieces that make members, separators and the odd troublesome byte.
const char* const kPieces[] = {"a", "b", "ab", "ba", "aa", "a:b", ":", ",", ",", "\n",
                               "\n", "\r", "u1", "user", std::string_view("\0", 1).data()};
const std::string kUsers[] = {"a", "b", "ab", "aa", "a:b", "ba", "u1", "user", "aaaaaaaaaaaaaaaaab"};

TEST(GroupScan, AgreesWithTheModelOnGeneratedFiles) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 20000; ++round) {
    std::string file;
    int pieces = std::uniform_int_distribution<int>(0, 120)(random);
    for (int i = 0; i < pieces; ++i) {
      size_t which = random() % std::size(kPieces);
      file += which + 1 == std::size(kPieces) ? std::string(1, '\0') : kPieces[which];
    }
    const std::string& user = kUsers[random() % std::size(kUsers)];
    Answer want = grelm_fuzz::model_groups(file, user);
    Answer got = scan(file, user);
    ASSERT_EQ(got, want) << "file " << escaped(file) << ", user " << escaped(user);
  }
}

TEST(GroupScan, FindsMembersAtEveryOffsetOfALongLine) {
  for (size_t offset = 0; offset < 70; ++offset) {
    for (std::string ending : {"", ",z", "\n", "\nh:user"}) {
      std::string file = "g:" + std::string(offset, 'x') + ",user" + ending;
      SCOPED_TRACE("file " + escaped(file));
      std::vector<std::string> want = {"g"};
      if (ending.ends_with("user")) want.push_back("h");
      EXPECT_EQ(scan(file, "user"), want);
      EXPECT_EQ(scan(file, "use"), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace grelm_test
