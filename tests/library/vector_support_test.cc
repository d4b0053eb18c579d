// SPDX-License-Identifier: Apache-2.0
// Which vector searches a processor gets: the rule over CPUID's and
// XCR0's readings, for processors and kernels other than the one the tests
// run on, and, on this one, the searches chosen against what the kernel
// itself says the processor can run.
#include <gtest/gtest.h>

#if defined(__x86_64__)

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "lookup/member_search/member_search.h"
#include "lookup/member_search/vector_support.h"

namespace grelm_test {
namespace {

constexpr unsigned kLeaf1 = bit_OSXSAVE | bit_AVX;
constexpr unsigned kLeaf7 = bit_AVX2 | bit_AVX512F | bit_AVX512VL;
constexpr unsigned kXcr0 = 0xe7;  // x87, SSE, AVX, opmask, ZMM_Hi256, Hi16_ZMM

struct SupportRow {
  const char* what;
  grelm::CpuReadings cpu;
  bool avx2, avx512vl;
};

const SupportRow kSupportRows[] = {
    {"everything", {kLeaf1, kXcr0, kLeaf7}, true, true},
    {"no OSXSAVE: the kernel enabled no extended state", {bit_AVX, kXcr0, kLeaf7}, false, false},
    {"no AVX", {bit_OSXSAVE, kXcr0, kLeaf7}, false, false},
    {"XCR0 without the SSE state", {kLeaf1, kXcr0 & ~0x2u, kLeaf7}, false, false},
    {"XCR0 without the YMM state", {kLeaf1, kXcr0 & ~0x4u, kLeaf7}, false, false},
    {"no AVX2", {kLeaf1, kXcr0, bit_AVX512F | bit_AVX512VL}, false, false},
    {"AVX2 alone", {kLeaf1, kXcr0, bit_AVX2}, true, false},
    {"AVX2 with a kernel that saves only the YMM state", {kLeaf1, 0x7, kLeaf7}, true, false},
    {"XCR0 without the opmask state", {kLeaf1, kXcr0 & ~0x20u, kLeaf7}, true, false},
    {"XCR0 without ZMM_Hi256", {kLeaf1, kXcr0 & ~0x40u, kLeaf7}, true, false},
    {"XCR0 without Hi16_ZMM", {kLeaf1, kXcr0 & ~0x80u, kLeaf7}, true, false},
    {"AVX-512F without VL", {kLeaf1, kXcr0, bit_AVX2 | bit_AVX512F}, true, false},
    {"AVX-512VL without F", {kLeaf1, kXcr0, bit_AVX2 | bit_AVX512VL}, true, false},
};

TEST(VectorSupport, FollowsTheProcessorsFeaturesAndTheStatesItsKernelSaves) {
  for (const SupportRow& row : kSupportRows) {
    grelm::VectorSupport got = grelm::vector_support_of(row.cpu);
    EXPECT_EQ(got.avx2, row.avx2) << row.what;
    EXPECT_EQ(got.avx512vl, row.avx512vl) << row.what;
  }
}

// The kernel lists a feature in /proc/cpuinfo only where the processor has
// it and the kernel saves the state that it needs.
std::set<std::string> kernel_cpu_flags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;) flags.insert(flag);
    return flags;
  }
  return {};
}

// valgrind runs the program on a processor of its own, which lacks some
// of the real one's features: there the searches may be fewer.
bool under_valgrind() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("vgpreload") != std::string::npos) return true;
  }
  return false;
}

TEST(VectorSupport, ThisProcessorGetsTheSearchesThatItsKernelSaysItRuns) {
  std::set<std::string> flags = kernel_cpu_flags();
  if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo lists no flags here";
  bool avx2 = flags.count("avx2") && flags.count("avx");
  bool avx512vl = avx2 && flags.count("avx512f") && flags.count("avx512vl");
  std::set<std::string> names;
  grelm::MemberSearches searches = grelm::member_searches();
  for (size_t i = 0; i < searches.count; ++i) names.insert(searches.each[i].name);
  bool chose_avx2 = names.count("avx2") == 1, chose_avx512vl = names.count("avx2+avx512vl") == 1;
  // Never a search that the processor cannot run.
  EXPECT_TRUE(avx2 || !chose_avx2);
  EXPECT_TRUE(avx512vl || !chose_avx512vl);
  if (under_valgrind()) return;
  EXPECT_EQ(chose_avx2, avx2);
  EXPECT_EQ(chose_avx512vl, avx512vl);
}

}  // namespace
}  // namespace grelm_test

#endif  // __x86_64__
