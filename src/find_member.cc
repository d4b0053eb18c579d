#include "find_member.h"

#include <cstdint>
#include <cstring>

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

// One position at a time, led by memchr() to the user's first byte: the
// portable path, and the tail that the vector loop leaves.
const char* find_plain(const char* from, const char* end, const char* user, size_t size) {
  for (const char* p = from; static_cast<size_t>(end - p) >= size; ++p) {
    p = static_cast<const char*>(memchr(p, user[0], end - p - size + 1));
    if (p == nullptr) return nullptr;
    if (member_at(p, end, user, size)) return p;
  }
  return nullptr;
}

// Vector filter: 32 positions a step, each kept only when its first and
// last bytes are the user's, which random text rarely offers; survivors are
// checked in full. Every load stays inside [p, p + size + 31), hence the
// loop's bound, and reading p[-1] is the caller's promise.
#if defined(__SSE2__)

const char* find_sse2(const char*& p, const char* end, const char* user, size_t size) {
  const __m128i first = _mm_set1_epi8(user[0]);
  const __m128i last = _mm_set1_epi8(user[size - 1]);
  auto hits = [&](const char* at) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last));
  };
  for (; static_cast<size_t>(end - p) >= size + 31; p += 32) {
    __m128i low = hits(p), high = hits(p + 16);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
    for (; mask != 0; mask &= mask - 1) {
      const char* candidate = p + __builtin_ctz(mask);
      if (member_at(candidate, end, user, size)) return candidate;
    }
  }
  return nullptr;
}

// The same filter for processors with AVX2, 128 positions a step, which
// also asks for a byte before the position that can open a member: on
// lines of short names that turns most near misses away without leaving
// the loop.
__attribute__((target("avx2"))) const char* find_avx2(const char*& p, const char* end,
                                                     const char* user, size_t size) {
  const __m256i first = _mm256_set1_epi8(user[0]);
  const __m256i last = _mm256_set1_epi8(user[size - 1]);
  // ':' (0x3a) and ',' (0x2c) both read 0x3e with the bits 0x16 set; a
  // few other bytes do too, and member_at() turns those away.
  const __m256i opener_bits = _mm256_set1_epi8(0x16);
  const __m256i opener = _mm256_set1_epi8(0x3e);
  auto hits = [&](const char* at) __attribute__((target("avx2"))) {
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
    __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + size - 1));
    __m256i opens = _mm256_cmpeq_epi8(_mm256_or_si256(before, opener_bits), opener);
    return _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(head, first), opens),
                            _mm256_cmpeq_epi8(tail, last));
  };
  auto bits = [](__m256i low, __m256i high) __attribute__((target("avx2"))) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
  };
  // Loads stay inside [p - 1, p + size + 127): the byte before p is the
  // caller's promise.
  for (; static_cast<size_t>(end - p) >= size + 127; p += 128) {
    __m256i h[4] = {hits(p), hits(p + 32), hits(p + 64), hits(p + 96)};
    __m256i any = _mm256_or_si256(_mm256_or_si256(h[0], h[1]), _mm256_or_si256(h[2], h[3]));
    if (__builtin_expect(_mm256_testz_si256(any, any), 1)) continue;
    for (int half = 0; half < 2; ++half) {
      for (uint64_t mask = bits(h[2 * half], h[2 * half + 1]); mask != 0; mask &= mask - 1) {
        const char* candidate = p + 64 * half + __builtin_ctzll(mask);
        if (member_at(candidate, end, user, size)) {
          _mm256_zeroupper();
          return candidate;
        }
      }
    }
  }
  _mm256_zeroupper();
  return find_sse2(p, end, user, size);
}

using FindVector = const char* (*)(const char*&, const char*, const char*, size_t);

// Picks the widest filter this processor and its kernel support, once, when
// the dynamic linker binds find_vector: nothing is decided per call.
bool has_avx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0x6) != 0x6) return false;  // the kernel saves the YMM registers
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

extern "C" FindVector grelm_resolve_find_vector() { return has_avx2() ? find_avx2 : find_sse2; }

const char* find_vector(const char*& p, const char* end, const char* user, size_t size)
    __attribute__((ifunc("grelm_resolve_find_vector")));

#elif defined(__aarch64__) && defined(__ARM_NEON)

const char* find_vector(const char*& p, const char* end, const char* user, size_t size) {
  const uint8x16_t first = vdupq_n_u8(static_cast<uint8_t>(user[0]));
  const uint8x16_t last = vdupq_n_u8(static_cast<uint8_t>(user[size - 1]));
  auto hits = [&](const char* at) {
    uint8x16_t head = vld1q_u8(reinterpret_cast<const uint8_t*>(at));
    uint8x16_t tail = vld1q_u8(reinterpret_cast<const uint8_t*>(at + size - 1));
    return vandq_u8(vceqq_u8(head, first), vceqq_u8(tail, last));
  };
  // NEON has no byte movemask: narrowing gives four bits per position, of
  // which one is kept.
  auto bits = [](uint8x16_t v) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0) &
           0x8888888888888888u;
  };
  for (; static_cast<size_t>(end - p) >= size + 31; p += 32) {
    uint8x16_t low = hits(p), high = hits(p + 16);
    if (vmaxvq_u8(vorrq_u8(low, high)) == 0) continue;
    const char* halves[] = {p, p + 16};
    uint64_t masks[] = {bits(low), bits(high)};
    for (int h = 0; h < 2; ++h) {
      for (uint64_t mask = masks[h]; mask != 0; mask &= mask - 1) {
        const char* candidate = halves[h] + (__builtin_ctzll(mask) >> 2);
        if (member_at(candidate, end, user, size)) return candidate;
      }
    }
  }
  return nullptr;
}

#endif

#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON))
// A vector filter over the stretch, then the plain search over what it
// leaves.
template <const char* (*Vector)(const char*&, const char*, const char*, size_t)>
const char* with_tail(const char* from, const char* end, const char* user, size_t size) {
  const char* p = from;
  if (const char* found = Vector(p, end, user, size)) return found;
  return find_plain(p, end, user, size);
}
#endif

}  // namespace

const char* find_member(const char* from, const char* end, const char* user, size_t size) {
#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON))
  return with_tail<find_vector>(from, end, user, size);
#else
  return find_plain(from, end, user, size);
#endif
}

MemberSearches member_searches() {
  MemberSearches searches{{{"plain", find_plain}}, 1};
#if defined(__SSE2__)
  searches.each[searches.count++] = {"sse2", with_tail<find_sse2>};
  if (has_avx2()) searches.each[searches.count++] = {"avx2", with_tail<find_avx2>};
#elif defined(__aarch64__) && defined(__ARM_NEON)
  searches.each[searches.count++] = {"neon", with_tail<find_vector>};
#endif
  return searches;
}

}  // namespace grelm
