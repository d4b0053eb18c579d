// SPDX-License-Identifier: Apache-2.0
// Every member search this processor can run (the plain one, and each
// vector filter), held to the same answers on stretches long enough for
// their widest step: one real member at every offset of two steps, near
// misses on both sides of it, and the stretch ending at every distance
// from the last step, at the very end of its allocation so that the
// sanitizer builds see any load past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/member_search/member_search.h"
#include "member_search_check.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

// The widest filter takes this many positions a step.
constexpr size_t kWidestStep = 128;

// Text that passes the filters' byte tests but holds no member `user`:
// the name after a byte that cannot open a member, the name running on,
// one inner byte changed, and the name cut before its last byte.
std::vector<std::string> near_misses(const std::string& user) {
  std::vector<std::string> misses = {"x" + user + ",", "," + user + "x", ":" + user + user + "\n"};
  if (user.size() >= 3) {
    std::string changed = user;
    changed[user.size() / 2] ^= 1;
    misses.push_back("," + changed + ",");
  }
  if (user.size() >= 2) misses.push_back("," + user.substr(0, user.size() - 1) + "\n");
  return misses;
}

// `size` bytes of whole near misses (only one, when `sparse`), padded with
// bytes that open and close nothing. Dense ones put a candidate in every
// step of a filter; sparse ones leave most steps empty.
std::string filler(const std::vector<std::string>& misses, size_t size, size_t seed,
                   bool sparse) {
  std::string text;
  for (size_t i = seed; text.size() + misses[i % misses.size()].size() <= size; ++i) {
    text += misses[i % misses.size()];
    if (sparse) break;
  }
  return text + std::string(size - text.size(), 'x');
}

// The stretch copied to an allocation of exactly its size.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  text.copy(copy.get(), text.size());
  return copy;
}

const std::string kUsers[] = {"a", "ab", "user", "alice_from_accounts.department-7"};

TEST(MemberSearches, IncludeEveryVectorFilterThisProcessorRuns) {
  grelm::MemberSearches searches = grelm::member_searches();
  std::string names;
  for (size_t i = 0; i < searches.count; ++i) names += std::string(" ") + searches.each[i].name;
  std::cout << "searches run here:" << names << "\n";
  EXPECT_EQ(names.find(" plain"), 0u);
#if defined(__x86_64__)
  EXPECT_NE(names.find("sse2"), std::string::npos);
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_NE(names.find(" avx2"), std::string::npos);
  }
  if (__builtin_cpu_supports("avx512vl")) {
    EXPECT_NE(names.find(" avx2+avx512vl"), std::string::npos);
  }
#elif defined(__aarch64__)
  EXPECT_NE(names.find("neon"), std::string::npos);
#endif
}

TEST(MemberSearches, FindTheOneMemberAtEveryOffsetOfTheWidestStep) {
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t s = 0; s < searches.count; ++s) {
    const grelm::MemberSearch& search = searches.each[s];
    for (const std::string& user : kUsers) {
      std::vector<std::string> misses = near_misses(user);
      // Every other search carries what the filter learnt from the ones
      // before, as a lookup does from one stretch to the next.
      grelm::MemberFilter learnt;
      for (size_t at = 1; at <= 3 * kWidestStep; ++at) {
        // A tail of 0 puts the member at the stretch's very end; the
        // longest gives every step before the member a full one after it.
        for (size_t tail : {size_t{0}, 1 + at % 7, 2 * kWidestStep + at % 41}) {
          bool sparse = (at + tail) % 2;
          std::string text = filler(misses, at - 1, at, sparse) + (at % 3 ? ":" : ",") + user;
          if (tail > 0) text += (tail % 2 ? "," : "\n") + filler(misses, tail - 1, tail, sparse);
          auto stretch = exact_copy(text);
          const char* end = stretch.get() + text.size();
          grelm::MemberFilter fresh;
          const char* found = search.find(stretch.get() + 1, end, user.data(), user.size(),
                                          at % 2 ? &fresh : &learnt);
          ASSERT_EQ(found, stretch.get() + at)
              << search.name << " search for " << user << " in " << escaped(text)
              << "; found at " << (found ? std::to_string(found - stretch.get()) : "none");
        }
      }
    }
  }
}

TEST(MemberSearches, FindNothingAmongNearMissesOfEveryLength) {
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t s = 0; s < searches.count; ++s) {
    for (const std::string& user : kUsers) {
      std::vector<std::string> misses = near_misses(user);
      for (size_t size = 1; size <= 3 * kWidestStep; ++size) {
        std::string text = filler(misses, size, size, false);
        auto stretch = exact_copy(text);
        grelm::MemberFilter filter;
        const char* found = searches.each[s].find(stretch.get() + 1, stretch.get() + size,
                                                  user.data(), user.size(), &filter);
        ASSERT_EQ(found, nullptr) << searches.each[s].name << " search for " << user << " in "
                                  << escaped(text);
      }
    }
  }
}

// The candidate at the very start of a stretch is the one that teaches the
// filter the byte after the name: the other form takes over past it, and
// no search reads further back than the byte before the stretch, which
// here is the first byte of its allocation.
TEST(MemberSearches, HandOverToTheOtherFormAtTheFirstPositionOfAStretch) {
  const std::string text = ":abx" + std::string(300, 'y') + ",ab\n";
  auto stretch = exact_copy(text);
  const char* from = stretch.get() + 1;
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t s = 0; s < searches.count; ++s) {
    // Seven candidates that ran on past the name have just been turned
    // away, in this window.
    grelm::MemberFilter filter;
    filter.places.start(2);
    std::fill(std::begin(filter.places.differed), std::end(filter.places.differed), 0);
    filter.places.differed[grelm::FilterPlaces::kTracked] = 7;
    filter.places.turned_away.count = 7;
    filter.places.turned_away.start = reinterpret_cast<uintptr_t>(from);
    const char* found =
        searches.each[s].find(from, stretch.get() + text.size(), "ab", 2, &filter);
    EXPECT_EQ(found, stretch.get() + text.size() - 3) << searches.each[s].name;
    if (s > 0) {
      EXPECT_TRUE(filter.places.after_name(2)) << searches.each[s].name;
    }
  }
}

// The user "::" run on (",::x") by seven lines teaches the filter the
// byte after the name at the eighth such candidate, the first colon of
// "g,:::", and the member "::" starts right after it: the other form of the
// filter must start there, not past it.
TEST(MemberSearches, FindTheMemberRightAfterTheCandidateThatMovesThePlaces) {
  std::string text;
  for (int i = 0; i < 7; ++i) text += "h:a,::x\n";
  size_t member = text.size() + 3;
  text += "g,:::\n" + std::string(300, 'y') + "\n";
  auto stretch = exact_copy(text);
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t s = 0; s < searches.count; ++s) {
    grelm::MemberFilter filter;
    const char* found = searches.each[s].find(stretch.get() + 1, stretch.get() + text.size(),
                                              "::", 2, &filter);
    EXPECT_EQ(found, stretch.get() + member) << searches.each[s].name;
  }
}

// Names among members that share what makes the filter learn: a head, a
// tail, the whole name run on (by every member, and by a few among others
// that share its head, where the AVX2 filter changes form), a long head;
// and a short name among short ones. Each row makes one member, the name
// itself now and then.
std::string digits(std::mt19937& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}
std::string letters(std::mt19937& random) {
  std::string text;
  for (size_t i = 0, n = 2 + random() % 8; i < n; ++i) text += static_cast<char>('a' + random() % 26);
  return text;
}
// A name longer than the offsets that the filter learns from, run on by
// every member.
constexpr char kLongName[] =
    "a-name-of-a-hundred-bytes-"
    "01234567890123456789012345678901234567890123456789012345678901234567890123";
static_assert(sizeof kLongName == 101);
struct LearningShape {
  const char* user;
  std::string (*member)(std::mt19937&);
};
const LearningShape kLearningShapes[] = {
    {"user100000", [](std::mt19937& r) { return "user" + digits(r, 6); }},
    {"backup_adm", [](std::mt19937& r) { return letters(r) + "_adm"; }},
    {"user00001", [](std::mt19937& r) { return "user00001" + digits(r, r() % 2); }},
    {"user00001",
     [](std::mt19937& r) { return r() % 8 ? "user" + digits(r, 6) : "user00001" + digits(r, 1); }},
    {"svc-production-eu-west-1-424242",
     [](std::mt19937& r) { return "svc-production-eu-west-1-" + digits(r, 6); }},
    {"ab", [](std::mt19937& r) { return letters(r).substr(0, 1 + r() % 3); }},
    {kLongName, [](std::mt19937& r) { return kLongName + digits(r, 1 + r() % 2); }},
    // Once the places have moved off the first byte, a member that differs
    // from the name there alone.
    {"user100000",
     [](std::mt19937& r) { return r() % 8 ? "user" + digits(r, 6) : std::string("xser100000"); }},
};

// A file of `bytes` or so in which `shape`'s members fill every line, its
// user among them now and then.
std::string shaped_file(const LearningShape& shape, size_t bytes, std::mt19937& random) {
  std::string text;
  for (size_t line = 0; text.size() < bytes; ++line) {
    text += "g" + std::to_string(line) + ":";
    for (size_t m = 0, count = 1 + random() % 12; m < count; ++m) {
      if (m > 0) text += ',';
      text += random() % 40 == 0 ? std::string(shape.user) : shape.member(random);
    }
    text += '\n';
  }
  return text;
}

// Every vector search with its places forced to each pair the filter may
// hold (the byte after the name among them, with and without a third
// place, and the byte before tested everywhere or not), over stretches
// that end at the edge of their allocation at every distance from a step.
TEST(MemberSearches, AgreeWithTheModelWithEveryChoiceOfPlacesForced) {
  grelm::MemberSearches searches = grelm::member_searches();
  std::mt19937 random(28);
  // Besides the learning shapes: an eight-byte name whose members differ
  // from it in their last byte alone, the top byte of the full
  // comparison's word; and a seven-byte name followed by a NUL, which the
  // name's own bytes end before, so that a comparison reading a byte past
  // either shows under the sanitizers.
  const LearningShape kLastByte = {
      "user1000", [](std::mt19937& r) { return "user100" + digits(r, 1); }};
  const LearningShape kNulAfter = {"user100", [](std::mt19937& r) {
                                     return r() % 2 ? "user10" + digits(r, 1)
                                                    : std::string("user100\0", 8);
                                   }};
  for (const LearningShape& shape : {kLearningShapes[0], kLearningShapes[2], kLearningShapes[3],
                                     kLearningShapes[5], kLastByte, kNulAfter}) {
    const std::string user_text = shape.user;
    const size_t size = user_text.size();
    auto user_copy = exact_copy(user_text);
    const std::string_view user(user_copy.get(), size);
    const std::string text = shaped_file(shape, 3 * kWidestStep, random);
    for (size_t a = 0; a < size; ++a) {
      for (size_t b = 0; b <= size; ++b) {
        if (b == a) continue;
        size_t third = (a + b + 1) % size;
        bool has_third = third != a && third != b;
        for (int variant = 0; variant < 4; ++variant) {
          // Each stretch is the file cut short, so that its end falls at a
          // different place of the widest step.
          size_t cut = (a * 7 + b * 3 + variant) % kWidestStep;
          std::string stretch_text = text.substr(0, text.size() - cut);
          auto stretch = exact_copy(stretch_text);
          for (size_t s = 1; s < searches.count; ++s) {
            grelm::MemberFilter filter;
            filter.places.place[0] = a;
            filter.places.place[1] = b;
            if (variant % 2 && has_third) filter.places.third = third;
            filter.opener.everywhere = variant >= 2;
            std::vector<size_t> found;
            const char* end = stretch.get() + stretch_text.size();
            for (const char* from = stretch.get() + 1; from < end;) {
              const char* hit = searches.each[s].find(from, end, user.data(), size, &filter);
              if (hit == nullptr) break;
              found.push_back(static_cast<size_t>(hit - stretch.get()));
              from = hit + 1;
            }
            ASSERT_EQ(found, grelm_model::model_members(stretch_text, user_text))
                << searches.each[s].name << " search for " << user << " with places " << a
                << ", " << b << " (variant " << variant << ") in " << escaped(stretch_text);
          }
        }
      }
    }
  }
}

// Where most members share the name's first and last bytes (a head, a
// name that runs on, a long head), every vector filter learns other
// places. Where its first byte is rare among the members (a shared tail
// among login names, a short name among short ones, a name among login
// names) too few get through to teach it, and it keeps its first places.
TEST(MemberSearches, LearnOtherPlacesWhereMostMembersShareTheFirstOnes) {
  struct Expected {
    LearningShape shape;
    bool learns;
  };
  const Expected kExpected[] = {
      {kLearningShapes[0], true},
      {kLearningShapes[1], false},
      {kLearningShapes[2], true},
      {kLearningShapes[3], true},
      {kLearningShapes[4], true},
      {kLearningShapes[5], false},
      {{"webmaster", [](std::mt19937& r) { return letters(r); }}, false},
  };
  grelm::MemberSearches searches = grelm::member_searches();
  std::mt19937 random(7);
  for (const Expected& expected : kExpected) {
    const std::string user = expected.shape.user;
    const std::string text = shaped_file(expected.shape, 20000, random);
    auto stretch = exact_copy(text);
    for (size_t s = 1; s < searches.count; ++s) {
      grelm::MemberFilter filter;
      grelm_model::searched_members(searches.each[s].find, stretch.get(), text.size(), user,
                                   &filter);
      bool moved = filter.places.place[0] != 0 || filter.places.place[1] != user.size() - 1;
      EXPECT_EQ(moved, expected.learns)
          << searches.each[s].name << " search for " << user << " ends with places "
          << filter.places.place[0] << ", " << filter.places.place[1];
    }
  }
}

// Where the name runs on in most members, the byte after it is what tells
// them apart, and the filter takes it.
TEST(MemberSearches, TakeTheByteAfterTheNameWhereMostMembersRunOnPastIt) {
  grelm::MemberSearches searches = grelm::member_searches();
  std::mt19937 random(9);
  const LearningShape& shape = kLearningShapes[2];
  const std::string user = shape.user;
  const std::string text = shaped_file(shape, 20000, random);
  auto stretch = exact_copy(text);
  for (size_t s = 1; s < searches.count; ++s) {
    grelm::MemberFilter filter;
    grelm_model::searched_members(searches.each[s].find, stretch.get(), text.size(), user,
                                 &filter);
    EXPECT_TRUE(filter.places.after_name(user.size()))
        << searches.each[s].name << " ends with places " << filter.places.place[0] << ", "
        << filter.places.place[1];
  }
}

TEST(MemberSearches, AgreeWithTheModelOnGeneratedFilesWhereTheFilterLearns) {
  std::mt19937 random(18);
  // Files where the AVX2 filter's places keep passing positions inside
  // other members (the name run on) move it to its other form half way,
  // so that both forms are held to the model here.
  grelm_model::FilterForms forms;
  for (const LearningShape& shape : kLearningShapes) {
    for (int round = 0; round < 200; ++round) {
      std::string text = shaped_file(shape, 100 + random() % 6000, random);
      size_t pieces = 1 + random() % 4;
      const char* wrong = grelm_model::search_that_disagrees(shape.user, text, pieces, &forms);
      ASSERT_EQ(wrong, nullptr) << wrong << " search for " << shape.user << " in " << pieces
                                << " stretches of " << escaped(text);
    }
  }
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_GT(forms.moved, 0u) << "no file moved the AVX2 filter to its other form";
  }
#endif
}

}  // namespace
}  // namespace grelm_test
