// Which search find_member() is: the widest this processor runs, chosen
// once; and the list of all of them for the tests.
#include "member_search.h"
#include "searches.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace grelm {

#if defined(__x86_64__)
namespace {

// Picks the widest filter this processor and its kernel support, once, when
// the dynamic linker binds find_member: nothing is decided per call. That
// is while the library is being relocated, before any sanitizer's runtime
// has started, so the resolver makes no call at all (cpuid.h's __cpuid
// macros, not its functions, and probes inlined into it) and the thread
// sanitizer leaves it alone: an instrumented call there crashes the process.
#if defined(__clang__)
#define GRELM_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define GRELM_UNINSTRUMENTED __attribute__((no_sanitize("thread")))
#endif
#define GRELM_CPU_PROBE inline __attribute__((always_inline)) GRELM_UNINSTRUMENTED

// Leaf 7's EBX, or 0 where the processor has no leaf 7.
GRELM_CPU_PROBE unsigned leaf7_ebx() {
  unsigned max, a, b, c, d;
  __cpuid(0, max, b, c, d);
  if (max < 7) return 0;
  __cpuid_count(7, 0, a, b, c, d);
  return b;
}

// Which register states the kernel saves (XCR0), where it says.
GRELM_CPU_PROBE unsigned saved_states() {
  unsigned a, b, c, d;
  __cpuid(1, a, b, c, d);
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return 0;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

// What the vector filters need, from one reading of the processor.
struct VectorSupport {
  bool avx2;      // and the kernel saves the YMM registers
  bool avx512vl;  // with AVX2; EVEX reaches the mask registers and the
                  // upper 16 vector registers, whose state it saves too
};

GRELM_CPU_PROBE VectorSupport vector_support() {
  unsigned states = saved_states(), features = leaf7_ebx();
  bool avx2 = (states & 0x6) == 0x6 && (features & bit_AVX2);
  bool avx512vl = avx2 && (states & 0xe6) == 0xe6 && (features & bit_AVX512F) &&
                  (features & bit_AVX512VL);
  return {avx2, avx512vl};
}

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
