// SPDX-License-Identifier: Apache-2.0
// Which search find_member() is: the widest this processor runs, chosen
// once; and the list of all of them for the tests.
#include "member_search.h"
#include "searches.h"

#if defined(__x86_64__)
#include "vector_support.h"
#endif

namespace grelm {

#if defined(__x86_64__)
namespace {

// Picks the widest filter this processor and its kernel support, once, when
// the dynamic linker binds find_member: nothing is decided per call. That
// is while the library is being relocated, so the resolver makes no call
// at all (cpuid.h's __cpuid macros, not its functions, and probes inlined
// into it) and no sanitizer instruments it (vector_support.h says why).

// The readings that vector_support_of() decides on, taken as the
// processor gives them. xgetbv faults unless OSXSAVE says the kernel
// enabled it, and leaf 7 exists only where leaf 0 names it.
GRELM_CPU_PROBE CpuReadings read_cpu() {
  CpuReadings cpu;
  unsigned max, a, b, c, d;
  __cpuid(1, a, b, c, d);
  cpu.leaf1_ecx = c;
  if (c & bit_OSXSAVE) {
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    cpu.xcr0 = lo;
  }
  __cpuid(0, max, b, c, d);
  if (max >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    cpu.leaf7_ebx = b;
  }
  return cpu;
}

GRELM_CPU_PROBE VectorSupport vector_support() { return vector_support_of(read_cpu()); }

}  // namespace

extern "C" GRELM_UNINSTRUMENTED FindMember grelm_resolve_find_member() {
  VectorSupport support = vector_support();
  if (support.avx512vl) return avx2_avx512vl::find;
  return support.avx2 ? avx2::find : find_sse2;
}

const char* find_member(const char* from, const char* end, const char* user, size_t size,
                        MemberFilter* filter) __attribute__((ifunc("grelm_resolve_find_member")));

MemberSearches member_searches() {
  MemberSearches searches{{{"plain", find_plain}, {"sse2", find_sse2}}, 2};
  VectorSupport support = vector_support();
  if (support.avx2) searches.each[searches.count++] = {"avx2", avx2::find};
  if (support.avx512vl) searches.each[searches.count++] = {"avx2+avx512vl", avx2_avx512vl::find};
  return searches;
}

#else

const char* find_member(const char* from, const char* end, const char* user, size_t size,
                        MemberFilter* filter) {
#if defined(__aarch64__) && defined(__ARM_NEON)
  return find_neon(from, end, user, size, filter);
#else
  return find_plain(from, end, user, size, filter);
#endif
}

MemberSearches member_searches() {
#if defined(__aarch64__) && defined(__ARM_NEON)
  return {{{"plain", find_plain}, {"neon", find_neon}}, 2};
#else
  return {{{"plain", find_plain}}, 1};
#endif
}

#endif

}  // namespace grelm
