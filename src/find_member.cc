#include "find_member.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SSE2__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace grelm {
namespace {

bool opens_member(char c) { return c == ':' || c == ','; }

bool closes_member(const char* p, const char* end) {
  return p == end || *p == ',' || *p == '\n';
}

// True when the user's bytes at `p` stand as a whole member candidate.
bool member_at(const char* p, const char* end, const char* user, size_t size) {
  return opens_member(p[-1]) && memcmp(p, user, size) == 0 && closes_member(p + size, end);
}

// The filter's places, the first and last byte until it has learnt others.
void start_filter(MemberFilter* filter, size_t size) {
  if (filter->place[0] == MemberFilter::kUnset) {
    filter->place[0] = 0;
    filter->place[1] = size - 1;
  }
}

// Turned-away candidates count only when they come this close together:
// where they are rare, the filter is doing its job.
constexpr uintptr_t kLearningWindow = 4096;
constexpr uint16_t kLearnAfter = 8;

// Whether `at` opens a new window for a count of events: none has been
// counted yet (`count` is 0), or it lies past the window opened at `start`,
// which it then replaces.
bool opens_window(uint16_t count, uintptr_t& start, uintptr_t at) {
  if (count != 0 && at - start <= kLearningWindow) return false;
  start = at;
  return true;
}

// How many of the `size` bytes at `p` equal the user's before the first
// that differs, compared eight at a time: the candidates that the filter
// lets through on the files where it learns share long heads with the name.
size_t same_bytes(const char* p, const char* user, size_t size) {
  size_t same = 0;
  for (; size - same >= 8; same += 8) {
    uint64_t a, b;
    memcpy(&a, p + same, 8);
    memcpy(&b, user + same, 8);
    if (a == b) continue;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return same + static_cast<size_t>(__builtin_ctzll(a ^ b)) / 8;
#else
    return same + static_cast<size_t>(__builtin_clzll(a ^ b)) / 8;
#endif
  }
  while (same < size && p[same] == user[same]) ++same;
  return same;
}

// Learns from a candidate that passed the filter and that the full check
// turned away, whose first `differs` bytes are the user's; true when that
// moved one of the filter's places. Reads no further than that check did.
bool learn(MemberFilter* filter, const char* candidate, size_t differs, const char* end,
           size_t size) {
  // Only the byte before differed: no place of the name can say so.
  if (differs == size && closes_member(candidate + size, end)) return false;
  if (differs < size && differs >= MemberFilter::kTracked) return false;
  size_t slot = differs == size ? MemberFilter::kTracked : differs;
  auto at = reinterpret_cast<uintptr_t>(candidate);
  // A new window starts its counts afresh; what was learnt stays.
  if (opens_window(filter->turned_away, filter->window_start, at)) {
    std::fill(std::begin(filter->differed), std::end(filter->differed), uint16_t{0});
    filter->turned_away = 0;
  }
  ++filter->differed[slot];
  if (++filter->turned_away < kLearnAfter) return false;
  // A candidate found before the places last moved may differ at one of
  // the new places. A place in use is never taken again, so the two stay
  // apart and the byte after the name can only be the second, the one the
  // filter tests as such.
  constexpr size_t kNone = MemberFilter::kTracked + 1;
  size_t best = kNone, second = kNone;
  for (size_t i = 0; i <= MemberFilter::kTracked; ++i) {
    size_t place = i == MemberFilter::kTracked ? size : i;
    bool taken = place == filter->place[0] || place == filter->place[1];
    if (taken || filter->differed[i] == 0) continue;
    if (best == kNone || filter->differed[i] > filter->differed[best]) {
      second = best;
      best = i;
    } else if (second == kNone || filter->differed[i] > filter->differed[second]) {
      second = i;
    }
  }
  filter->turned_away = 0;
  if (best == kNone) return false;
  // The runner-up becomes the check, if it is a byte of the name.
  filter->check = second != kNone && second < size && second != MemberFilter::kTracked
                      ? second : MemberFilter::kUnset;
  filter->place[filter->replace_next] = best == MemberFilter::kTracked ? size : best;
  filter->replace_next ^= 1;
  // The byte after the name, when it is a place, is always the second.
  if (filter->place[0] == size) {
    std::swap(filter->place[0], filter->place[1]);
    filter->replace_next ^= 1;
  }
  // New places pass other positions: the AVX2 filter starts again with the
  // byte before tested only where they pass.
  filter->opener_everywhere = false;
  filter->opener_failed = 0;
  return true;
}

bool after_name(const MemberFilter* filter, size_t size) { return filter->place[1] == size; }

// One position at a time, led by memchr() to the user's first byte: the
// portable path, and the tail that the vector loop leaves.
const char* find_plain(const char* from, const char* end, const char* user, size_t size,
                       MemberFilter*) {
  for (const char* p = from; static_cast<size_t>(end - p) >= size; ++p) {
    p = static_cast<const char*>(memchr(p, user[0], end - p - size + 1));
    if (p == nullptr) return nullptr;
    if (member_at(p, end, user, size)) return p;
  }
  return nullptr;
}

// Vector filters: 32 positions a step (128 with AVX2), each kept only when
// the bytes at the filter's two places are the user's and the byte before
// it can open a member, which random text rarely offers; survivors are
// checked in full (judge()). With AfterName the second place is the byte
// after the name instead, which must be a comma or a line feed; `restart`
// asks for the filter again, from p, in its other form. Every load stays
// inside [p - 1, p + size + step), hence the loops' bounds; reading p[-1]
// is the caller's promise. Each keeps p in a local while it runs, so that
// the hot loop never stores it, and hands it back when it stops.
//
// The byte before, tested in one comparison: ':' (0x3a) and ',' (0x2c)
// both read 0x3e with the bits 0x16 set. So do a few other bytes, which
// judge() turns away. Without this test, a name whose places are all
// common (user100000 among user + six digits) lets through every position
// inside other members where they happen to fit, and the filter, learning
// from those, keeps trading its places back and forth. AVX2, until it has
// seen otherwise (MemberFilter::opener_everywhere), tests it only in the
// steps where some position passed the places: every position pays two
// loads instead of three, and the byte before still keeps the positions
// inside members away from judge() and from learning.
constexpr char kOpenerBits = 0x16, kOpenerRead = 0x3e;
// The byte after the name, likewise: 0x2c (',') and 0x0a ('\n') both read
// 0x2e with the bits 0x26 set; so do six other bytes, '.' among them.
constexpr char kAfterNameBits = 0x26, kAfterNameRead = 0x2e;

// What a vector filter does with a candidate it let through: a member ends
// the search; otherwise the filter learns from it and goes on, with its new
// places if learning moved them (take_places), or, when a place moved to or
// from the byte after the name, stops with p past the candidate and
// `restart` set, to be entered again in its other form. Always inlined:
// left out of line (GCC keeps it so from the AVX2 filter, whose target
// differs), it takes p's address in the hot loop, which measured about 10%
// slower on names that rarely leave the filter. One pass over the bytes
// both checks the candidate and tells learn() where it first differs.
enum class Verdict { kNext, kMember, kOtherForm };

template <bool AfterName, typename TakePlaces>
inline __attribute__((always_inline)) Verdict judge(const char* candidate, const char*& p,
                                                    const char* end, const char* user,
                                                    size_t size, MemberFilter* filter,
                                                    bool& restart, TakePlaces& take_places) {
  size_t same = same_bytes(candidate, user, size);
  if (same == size && opens_member(candidate[-1]) && closes_member(candidate + size, end)) {
    return Verdict::kMember;
  }
  if (!learn(filter, candidate, same, end, size)) return Verdict::kNext;
  if (after_name(filter, size) == AfterName) {
    take_places();
    return Verdict::kNext;
  }
  p = candidate + 1;
  restart = true;
  return Verdict::kOtherForm;
}

// judge() for each candidate of a step, in order: bit i of `mask` (one in
// each `Stride` bits) stands for the position base + i / Stride. kNext when
// all were let go; otherwise the verdict that ended the search, with its
// candidate in `stopped_at`.
template <bool AfterName, unsigned Stride = 1, typename TakePlaces>
inline __attribute__((always_inline)) Verdict judge_all(uint64_t mask, const char* base,
                                                        const char*& stopped_at, const char*& p,
                                                        const char* end, const char* user,
                                                        size_t size, MemberFilter* filter,
                                                        bool& restart, TakePlaces& take_places) {
  for (; mask != 0; mask &= mask - 1) {
    const char* candidate = base + static_cast<unsigned>(__builtin_ctzll(mask)) / Stride;
    Verdict verdict =
        judge<AfterName>(candidate, p, end, user, size, filter, restart, take_places);
    if (verdict != Verdict::kNext) {
      stopped_at = candidate;
      return verdict;
    }
  }
  return Verdict::kNext;
}

#if defined(__SSE2__)

template <bool AfterName>
const char* find_sse2_as(const char*& from, const char* end, const char* user, size_t size,
                         MemberFilter* filter, bool& restart) {
  const char* p = from;
  size_t at0, at1;
  __m128i want0, want1;
  const __m128i after_bits = _mm_set1_epi8(kAfterNameBits);
  const __m128i opener_bits = _mm_set1_epi8(kOpenerBits);
  const __m128i opener = _mm_set1_epi8(kOpenerRead);
  auto take_places = [&] {
    at0 = filter->place[0], at1 = filter->place[1];
    want0 = _mm_set1_epi8(user[at0]);
    want1 = _mm_set1_epi8(AfterName ? kAfterNameRead : user[at1]);
  };
  take_places();
  auto hits = [&](const char* at) {
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
    __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + at0));
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + at1));
    if (AfterName) b1 = _mm_or_si128(b1, after_bits);
    __m128i opens = _mm_cmpeq_epi8(_mm_or_si128(before, opener_bits), opener);
    return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, want0), opens),
                         _mm_cmpeq_epi8(b1, want1));
  };
  for (; static_cast<size_t>(end - p) >= size + 32; p += 32) {
    __m128i low = hits(p), high = hits(p + 16);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
    const char* stopped_at;
    Verdict verdict = judge_all<AfterName>(mask, p, stopped_at, p, end, user, size, filter,
                                           restart, take_places);
    if (verdict != Verdict::kNext) {
      from = p;
      return verdict == Verdict::kMember ? stopped_at : nullptr;
    }
  }
  from = p;
  return nullptr;
}

const char* find_sse2(const char*& p, const char* end, const char* user, size_t size,
                      MemberFilter* filter, bool& restart) {
  return after_name(filter, size) ? find_sse2_as<true>(p, end, user, size, filter, restart)
                                  : find_sse2_as<false>(p, end, user, size, filter, restart);
}

// Counts a step of the AVX2 filter whose positions passed the places and
// all failed the byte before; true when such steps have come so close
// together that the filter should test that byte everywhere from now on.
// Each costs a branch that the processor mispredicts, and on files too
// large for it to learn the pattern (20,000 lines and more) two within a
// window of 32 steps already cost what the saved load gains.
constexpr size_t kAvx2Step = 128;
constexpr uint16_t kOpenerFailuresBeforeEverywhere = 2;
bool opener_failed_step(MemberFilter* filter, const char* step) {
  auto at = reinterpret_cast<uintptr_t>(step);
  if (opens_window(filter->opener_failed, filter->opener_window_start, at)) {
    filter->opener_failed = 0;
  }
  if (++filter->opener_failed < kOpenerFailuresBeforeEverywhere) return false;
  filter->opener_everywhere = true;
  return true;
}

#define GRELM_AVX2_TARGET "avx2"
#define GRELM_AVX2_NAMESPACE avx2
#include "find_member_avx2.inc"
#undef GRELM_AVX2_TARGET
#undef GRELM_AVX2_NAMESPACE
#define GRELM_AVX2_TARGET "avx2,avx512vl"
#define GRELM_AVX2_NAMESPACE avx2_avx512vl
#include "find_member_avx2.inc"
#undef GRELM_AVX2_TARGET
#undef GRELM_AVX2_NAMESPACE

using FindVector = const char* (*)(const char*&, const char*, const char*, size_t, MemberFilter*,
                                   bool&);

// Picks the widest filter this processor and its kernel support, once, when
// the dynamic linker binds find_vector: nothing is decided per call. That
// is while the library is being relocated, before any sanitizer's runtime
// has started, so the resolver makes no call at all (cpuid.h's __cpuid
// macros, not its functions, and checks inlined into it) and the thread
// sanitizer leaves it alone: an instrumented call there crashes the process.
#if defined(__clang__)
#define GRELM_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define GRELM_UNINSTRUMENTED __attribute__((no_sanitize("thread")))
#endif
#define GRELM_CPU_CHECK inline __attribute__((always_inline)) GRELM_UNINSTRUMENTED

// Leaf 7's EBX, or 0 where the processor has no leaf 7.
GRELM_CPU_CHECK unsigned leaf7_ebx() {
  unsigned max, a, b, c, d;
  __cpuid(0, max, b, c, d);
  if (max < 7) return 0;
  __cpuid_count(7, 0, a, b, c, d);
  return b;
}

// Which register states the kernel saves (XCR0), where it says.
GRELM_CPU_CHECK unsigned saved_states() {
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

GRELM_CPU_CHECK VectorSupport vector_support() {
  unsigned states = saved_states(), features = leaf7_ebx();
  bool avx2 = (states & 0x6) == 0x6 && (features & bit_AVX2);
  bool avx512vl = avx2 && (states & 0xe6) == 0xe6 && (features & bit_AVX512F) &&
                  (features & bit_AVX512VL);
  return {avx2, avx512vl};
}

extern "C" GRELM_UNINSTRUMENTED FindVector grelm_resolve_find_vector() {
  VectorSupport support = vector_support();
  if (support.avx512vl) return avx2_avx512vl::find;
  return support.avx2 ? avx2::find : find_sse2;
}

const char* find_vector(const char*& p, const char* end, const char* user, size_t size,
                        MemberFilter* filter, bool& restart)
    __attribute__((ifunc("grelm_resolve_find_vector")));

#elif defined(__aarch64__) && defined(__ARM_NEON)

template <bool AfterName>
const char* find_neon_as(const char*& from, const char* end, const char* user, size_t size,
                         MemberFilter* filter, bool& restart) {
  const char* p = from;
  size_t at0, at1;
  uint8x16_t want0, want1;
  const uint8x16_t after_bits = vdupq_n_u8(static_cast<uint8_t>(kAfterNameBits));
  const uint8x16_t opener_bits = vdupq_n_u8(static_cast<uint8_t>(kOpenerBits));
  const uint8x16_t opener = vdupq_n_u8(static_cast<uint8_t>(kOpenerRead));
  auto take_places = [&] {
    at0 = filter->place[0], at1 = filter->place[1];
    want0 = vdupq_n_u8(static_cast<uint8_t>(user[at0]));
    want1 = vdupq_n_u8(static_cast<uint8_t>(AfterName ? kAfterNameRead : user[at1]));
  };
  take_places();
  auto hits = [&](const char* at) {
    uint8x16_t before = vld1q_u8(reinterpret_cast<const uint8_t*>(at - 1));
    uint8x16_t b0 = vld1q_u8(reinterpret_cast<const uint8_t*>(at + at0));
    uint8x16_t b1 = vld1q_u8(reinterpret_cast<const uint8_t*>(at + at1));
    if (AfterName) b1 = vorrq_u8(b1, after_bits);
    uint8x16_t opens = vceqq_u8(vorrq_u8(before, opener_bits), opener);
    return vandq_u8(vandq_u8(vceqq_u8(b0, want0), opens), vceqq_u8(b1, want1));
  };
  // NEON has no byte movemask: narrowing gives four bits per position, of
  // which one is kept.
  auto bits = [](uint8x16_t v) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0) &
           0x8888888888888888u;
  };
  for (; static_cast<size_t>(end - p) >= size + 32; p += 32) {
    uint8x16_t low = hits(p), high = hits(p + 16);
    if (vmaxvq_u8(vorrq_u8(low, high)) == 0) continue;
    const char* halves[] = {p, p + 16};
    uint64_t masks[] = {bits(low), bits(high)};
    for (int h = 0; h < 2; ++h) {
      const char* stopped_at;
      Verdict verdict = judge_all<AfterName, 4>(masks[h], halves[h], stopped_at, p, end, user,
                                                size, filter, restart, take_places);
      if (verdict != Verdict::kNext) {
        from = p;
        return verdict == Verdict::kMember ? stopped_at : nullptr;
      }
    }
  }
  from = p;
  return nullptr;
}

const char* find_vector(const char*& p, const char* end, const char* user, size_t size,
                        MemberFilter* filter, bool& restart) {
  return after_name(filter, size) ? find_neon_as<true>(p, end, user, size, filter, restart)
                                  : find_neon_as<false>(p, end, user, size, filter, restart);
}

#endif

#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON))
// A vector filter over the stretch, then the plain search over what it
// leaves.
template <const char* (*Vector)(const char*&, const char*, const char*, size_t, MemberFilter*,
                                 bool&)>
const char* with_tail(const char* from, const char* end, const char* user, size_t size,
                      MemberFilter* filter) {
  const char* p = from;
  start_filter(filter, size);
  for (bool restart = true; restart;) {
    restart = false;
    if (const char* found = Vector(p, end, user, size, filter, restart)) return found;
  }
  return find_plain(p, end, user, size, filter);
}
#endif

}  // namespace

const char* find_member(const char* from, const char* end, const char* user, size_t size,
                        MemberFilter* filter) {
#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON))
  return with_tail<find_vector>(from, end, user, size, filter);
#else
  return find_plain(from, end, user, size, filter);
#endif
}

MemberSearches member_searches() {
  MemberSearches searches{{{"plain", find_plain}}, 1};
#if defined(__SSE2__)
  searches.each[searches.count++] = {"sse2", with_tail<find_sse2>};
  VectorSupport support = vector_support();
  if (support.avx2) searches.each[searches.count++] = {"avx2", with_tail<avx2::find>};
  if (support.avx512vl) {
    searches.each[searches.count++] = {"avx2+avx512vl", with_tail<avx2_avx512vl::find>};
  }
#elif defined(__aarch64__) && defined(__ARM_NEON)
  searches.each[searches.count++] = {"neon", with_tail<find_vector>};
#endif
  return searches;
}

}  // namespace grelm
