// SPDX-License-Identifier: Apache-2.0
// The lookup's scan, held against the reference model on generated files
// read through buffers of every size, so that chunk boundaries fall inside
// names, at separators and inside long lines, and with lines long enough
// to exercise the vector search on every architecture the suite runs on.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lookup/group_file_source.h"
#include "memory_source.h"
#include "models.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using grelm_model::model_groups;
using grelm_model::scan_in_chunks;

// Pieces that make members, separators and the odd troublesome byte.
const char* const kPieces[] = {"a", "b", "ab", "ba", "aa", "a:b", ":", ",", ",", "\n",
                               "\n", "\r", "u1", "user", ""};
const std::string kUsers[] = {"a", "b", "ab", "aa", "a:b", "ba", "u1", "user", "aaaaaaaaaaaaaaaaab"};

std::string generated_file(std::mt19937& random, int max_pieces) {
  std::string file;
  int pieces = std::uniform_int_distribution<int>(0, max_pieces)(random);
  for (int i = 0; i < pieces; ++i) {
    size_t which = random() % std::size(kPieces);
    file += which + 1 == std::size(kPieces) ? std::string(1, '\0') : kPieces[which];
  }
  return file;
}

TEST(GroupScan, AgreesWithTheModelOnGeneratedFilesInSmallChunks) {
  std::mt19937 random(20261223);
  for (int round = 0; round < 20000; ++round) {
    std::string file = generated_file(random, 120);
    const std::string& user = kUsers[random() % std::size(kUsers)];
    size_t buffer = 1 + random() % 48;
    size_t max_read = round % 3 == 0 ? 1 + random() % 7 : SIZE_MAX;
    ASSERT_EQ(scan_in_chunks(file, user, buffer, max_read), model_groups(file, user))
        << "file " << escaped(file) << ", user " << escaped(user) << ", buffer " << buffer
        << ", reads of at most " << max_read;
  }
}

// One file well over the real buffer, of lines short and long, listing
// each user a few times; read through every buffer size up to 600 bytes,
// then a stride of sizes up to the real one, which the lookup uses.
TEST(GroupScan, AgreesWithTheModelForBufferSizesUpToTheRealOne) {
  std::mt19937 random(7);
  std::string file;
  while (file.size() < 3 * grelm::kReadChunkSize) {
    file += generated_file(random, 40);
    if (random() % 50 == 0) file += "long:" + std::string(random() % 5000, 'x') + ",user\n";
  }
  std::vector<size_t> sizes;
  for (size_t size = 1; size <= 600; ++size) sizes.push_back(size);
  for (size_t size = 601; size < grelm::kReadChunkSize; size += 4093) sizes.push_back(size);
  for (size_t size : {grelm::kReadChunkSize - 1, grelm::kReadChunkSize,
                      grelm::kReadChunkSize + 1}) {
    sizes.push_back(size);
  }
  for (const std::string user : {"user", "a:b", "u1"}) {
    auto want = model_groups(file, user);
    for (size_t size : sizes) {
      ASSERT_EQ(scan_in_chunks(file, user, size), want)
          << "user " << user << ", buffer " << size;
    }
  }
}

// Found by the fuzzer: candidates that passed the member filter before it
// last moved its places taught it a place it already held, and a filter
// holding one place twice turned a real member away.
TEST(GroupScan, AgreesWithTheModelAfterTheFilterLearnsFromEarlierCandidates) {
  const std::string file(
      "**********************************\xff\xff:a\xfeg2:aG12a\xfeg2::a\n"
      "b3:*******,,****2)**:~\n"
      "g:a\n&~\xc1\n,\x0c\n"
      "g***************3:)~\n"
      "g:a\n&~\xc1\n,\x0c\n"
      "g,0\x1a" "a\n");
  const std::string user = "*******";
  for (size_t buffer : {size_t{8}, size_t{64}, grelm::kReadChunkSize}) {
    EXPECT_EQ(scan_in_chunks(file, user, buffer), model_groups(file, user))
        << "buffer " << buffer;
  }
}

TEST(GroupScan, FindsMembersAtEveryOffsetOfALongLine) {
  for (size_t offset = 0; offset < 70; ++offset) {
    for (std::string ending : {"", ",z", "\n", "\nh:user"}) {
      std::string file = "g:" + std::string(offset, 'x') + ",user" + ending;
      SCOPED_TRACE("file " + escaped(file));
      std::vector<std::string> want = {"g"};
      if (ending.ends_with("user")) want.push_back("h");
      for (size_t buffer : {size_t{7}, grelm::kReadChunkSize}) {
        EXPECT_EQ(scan_in_chunks(file, "user", buffer), want);
        EXPECT_EQ(scan_in_chunks(file, "use", buffer), std::nullopt);
      }
    }
  }
}

// The fifth listing line ends the reading: nothing after it is asked for.
TEST(GroupScan, StopsReadingAtTheFifthListingLine) {
  std::string head = "g1:a\ng2:a\ng3:a\ng4:a\ng5:a\n";
  std::string file = head + std::string(100000, 'x');
  grelm_model::MemorySource source{file};
  grelm::SourceResult result =
      grelm::lookup_in_stream(grelm_model::read_memory, grelm_model::read_memory_at, &source, 16,
                              "a", 1);
  EXPECT_EQ(result.status, grelm::SourceStatus::kTooMany);
  EXPECT_EQ(result.groups, nullptr);
  EXPECT_LE(source.position, head.size() + 16);
}

}  // namespace
}  // namespace grelm_test
