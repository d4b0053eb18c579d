// Every member search this processor can run (the plain one, and each
// vector filter), held to the same answers on stretches long enough for
// their widest step: one real member at every offset of two steps, near
// misses on both sides of it, and the stretch ending at every distance
// from the last step, at the very end of its allocation so that the
// sanitizer builds see any load past it.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "find_member.h"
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

TEST(MemberSearches, AgreeWithTheModelOnGeneratedFilesWhereTheFilterLearns) {
  std::mt19937 random(18);
  // Files where the AVX2 filter's places keep passing positions inside
  // other members (the name run on) move it to its other form half way,
  // so that both forms are held to the model here.
  grelm_fuzz::FilterForms forms;
  for (const LearningShape& shape : kLearningShapes) {
    for (int round = 0; round < 200; ++round) {
      std::string text;
      for (size_t size = 100 + random() % 6000, line = 0; text.size() < size; ++line) {
        text += "g" + std::to_string(line) + ":";
        for (size_t m = 0, count = 1 + random() % 12; m < count; ++m) {
          if (m > 0) text += ',';
          text += random() % 40 == 0 ? std::string(shape.user) : shape.member(random);
        }
        text += '\n';
      }
      size_t pieces = 1 + random() % 4;
      const char* wrong = grelm_fuzz::search_that_disagrees(shape.user, text, pieces, &forms);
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
