// SPDX-License-Identifier: Apache-2.0
// The member filter's learning on its own: which places it takes from the
// candidates the full comparison turned away, and what always holds of
// them, which the filter loops rely on to read only the name's bytes and
// the byte after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lookup/member_search/filter_policy.h"

namespace grelm_test {
namespace {

using grelm::FilterPlaces;
using grelm::OpenerPolicy;

constexpr size_t kUnset = FilterPlaces::kUnset;
// The window's span, written out: a row that took it from the code would
// move with it.
constexpr uintptr_t kSpan = 4096;
constexpr uintptr_t kApart = kSpan + 1;

// `times` turned-away candidates, each `spacing` bytes after the one
// before, that first differed from the name at `differs`.
struct Lesson {
  size_t differs;
  int times;
  uintptr_t spacing = 1;
};

struct PolicyRow {
  const char* what;
  size_t size;
  size_t before[2];
  std::vector<Lesson> lessons;
  size_t after[2];
  size_t third;
  int moves;  // how many lessons moved a place
};

const PolicyRow kRows[] = {
    {"eight alike take the first place", 10, {0, 9}, {{4, 8}}, {4, 9}, kUnset, 1},
    {"seven are not yet enough", 10, {0, 9}, {{4, 7}}, {0, 9}, kUnset, 0},
    {"the runner-up becomes the third place", 10, {0, 9}, {{4, 5}, {6, 3}}, {4, 9}, 6, 1},
    {"the next move takes the other place", 10, {0, 9}, {{4, 8}, {6, 8}}, {4, 6}, kUnset, 2},
    {"the byte after the name goes second", 5, {0, 4}, {{5, 8}}, {4, 5}, kUnset, 1},
    {"the byte after the name is never the third place", 10, {0, 9}, {{4, 5}, {10, 3}}, {4, 9},
     kUnset, 1},
    // What commit 0219d48 mended: counts kept from before a move taught a
    // place already held, and the filter held one place twice.
    {"a place already held is never taken again", 10, {0, 9}, {{4, 8}, {4, 8}}, {4, 9}, kUnset,
     1},
    {"the byte after the name is never taken twice", 5, {0, 4}, {{5, 8}, {5, 8}}, {4, 5}, kUnset,
     1},
    {"a held byte after the name teaches nothing", 5, {4, 5}, {{5, 8}}, {4, 5}, kUnset, 0},
    {"the held places alone teach nothing", 10, {0, 9}, {{0, 4}, {9, 4}}, {0, 9}, kUnset, 0},
    {"far into a long name teaches nothing", 100, {0, 99}, {{70, 8}}, {0, 99}, kUnset, 0},
    {"the byte after a long name is tracked", 100, {0, 99}, {{100, 8}}, {99, 100}, kUnset, 1},
    {"no runner-up in a long name leaves the third place unset", 100, {0, 99}, {{3, 8}},
     {3, 99}, kUnset, 1},
    {"candidates far apart are forgotten", 10, {0, 9}, {{4, 7}, {4, 7, kApart}}, {0, 9}, kUnset,
     0},
    {"one byte", 1, {0, 1}, {{0, 8}, {1, 8}}, {0, 1}, kUnset, 0},
    {"eight more before the next move", 10, {0, 9}, {{4, 8}, {6, 7}}, {4, 9}, kUnset, 1},
    {"the first byte can be learnt back", 10, {3, 9}, {{0, 8}}, {0, 9}, kUnset, 1},
    {"offset 63 of a long name is learnt", 100, {0, 99}, {{63, 8}}, {63, 99}, kUnset, 1},
    {"offset 64 of a long name teaches nothing", 100, {0, 99}, {{64, 8}}, {0, 99}, kUnset, 0},
    {"a tie for the most goes to the lower offset", 10, {0, 9}, {{2, 4}, {5, 4}}, {2, 9}, 5, 1},
    {"a tie for the runner-up goes to the lower offset", 10, {0, 9}, {{2, 4}, {5, 2}, {6, 2}},
     {2, 9}, 5, 1},
    {"with the byte after the name second, the name's byte moves next", 5, {0, 4},
     {{5, 8}, {2, 8}}, {2, 5}, kUnset, 2},
    {"the eighth at the window's very end still counts", 10, {0, 9},
     {{4, 7, 0}, {4, 1, kSpan}}, {4, 9}, kUnset, 1},
    {"the eighth just past the window starts afresh", 10, {0, 9}, {{4, 7, 0}, {4, 1, kApart}},
     {0, 9}, kUnset, 0},
};

TEST(FilterPlaces, LearnsAsEachRowSays) {
  for (const PolicyRow& row : kRows) {
    FilterPlaces places;
    places.place[0] = row.before[0];
    places.place[1] = row.before[1];
    uintptr_t at = 4096;
    int moves = 0;
    for (const Lesson& lesson : row.lessons) {
      for (int i = 0; i < lesson.times; ++i) {
        at += lesson.spacing;
        moves += places.learn(lesson.differs, at, row.size);
      }
    }
    EXPECT_EQ(places.place[0], row.after[0]) << row.what;
    EXPECT_EQ(places.place[1], row.after[1]) << row.what;
    EXPECT_EQ(places.third, row.third) << row.what;
    EXPECT_EQ(moves, row.moves) << row.what;
  }
}

TEST(FilterPlaces, StartsAtTheFirstAndLastByteAndKeepsWhatItLearnt) {
  FilterPlaces places;
  places.start(7);
  EXPECT_EQ(places.place[0], 0u);
  EXPECT_EQ(places.place[1], 6u);
  EXPECT_FALSE(places.after_name(7));
  for (int i = 0; i < 8; ++i) places.learn(7, 100, 7);
  places.start(7);
  EXPECT_EQ(places.place[1], 7u);
  EXPECT_TRUE(places.after_name(7));
}

// What the loops rely on, after any lessons at all: the places differ, the
// first is a byte of the name, only the second may be the byte after it,
// and the third place is a byte of the name apart from both.
TEST(FilterPlaces, KeepsItsInvariantsWhateverItIsTaught) {
  std::mt19937 random(28);
  for (int round = 0; round < 2000; ++round) {
    size_t size = 1 + random() % 80;
    FilterPlaces places;
    places.start(size);
    uintptr_t at = 0;
    // A few offsets at a time, so that the counts pile up and move on.
    size_t common[3] = {random() % (size + 1), random() % (size + 1), size};
    for (int lesson = 0; lesson < 300; ++lesson) {
      size_t differs = random() % 4 ? common[random() % 3] : random() % (size + 1);
      at += random() % 16 ? 1 + random() % 64 : kApart;
      places.learn(differs, at, size);
      ASSERT_LT(places.place[0], size) << "size " << size << " lesson " << lesson;
      ASSERT_LE(places.place[1], size) << "size " << size << " lesson " << lesson;
      ASSERT_NE(places.place[0], places.place[1]) << "size " << size << " lesson " << lesson;
      if (places.third != kUnset) {
        ASSERT_LT(places.third, size);
        ASSERT_NE(places.third, places.place[0]);
        ASSERT_NE(places.third, places.place[1]);
      }
    }
  }
}

TEST(OpenerPolicy, TestsTheByteBeforeEverywhereOnceFailedStepsComeClose) {
  OpenerPolicy close_together;
  EXPECT_FALSE(close_together.failed_step(1000));
  EXPECT_TRUE(close_together.failed_step(1128));
  EXPECT_TRUE(close_together.everywhere);
  close_together.places_moved();
  EXPECT_FALSE(close_together.everywhere);
  EXPECT_FALSE(close_together.failed_step(1256)) << "a move starts the count afresh";

  OpenerPolicy far_apart;
  for (uintptr_t at = 0; at < 10 * kApart; at += kApart) EXPECT_FALSE(far_apart.failed_step(at));
  EXPECT_FALSE(far_apart.everywhere);
}

}  // namespace
}  // namespace grelm_test
