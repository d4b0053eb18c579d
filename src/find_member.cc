#include "find_member.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace grelm {
namespace {

bool opens_member(char c) { return c == ':' || c == ','; }

bool closes_member(const char* p, const char* end) {
  return p == end || *p == ',' || *p == '\n';
}

// One position at a time, led by memchr() to the user's first byte: the
// portable path, and the tail that the vector loop leaves.
const char* find_plain(const char* from, const char* end, const char* user, size_t size) {
  for (const char* p = from; static_cast<size_t>(end - p) >= size; ++p) {
    p = static_cast<const char*>(memchr(p, user[0], end - p - size + 1));
    if (p == nullptr) return nullptr;
    if (opens_member(p[-1]) && memcmp(p, user, size) == 0 && closes_member(p + size, end)) {
      return p;
    }
  }
  return nullptr;
}

// Vector filter: 16 candidate positions at a time, each kept only when its
// first and last bytes are the user's and it has a separator on both sides.
// Survivors are few and checked with memcmp(). Every load stays inside
// [p - 1, p + size + 16), hence the loop's bound.
#if defined(__SSE2__)

const char* find_vector(const char*& p, const char* end, const char* user, size_t size) {
  const __m128i first = _mm_set1_epi8(user[0]);
  const __m128i last = _mm_set1_epi8(user[size - 1]);
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (; static_cast<size_t>(end - p) >= size + 16; p += 16) {
    auto load = [](const char* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i before = load(p - 1), after = load(p + size);
    __m128i ends = _mm_and_si128(_mm_cmpeq_epi8(load(p), first),
                                 _mm_cmpeq_epi8(load(p + size - 1), last));
    __m128i opens = _mm_or_si128(_mm_cmpeq_epi8(before, colon), _mm_cmpeq_epi8(before, comma));
    __m128i closes =
        _mm_or_si128(_mm_cmpeq_epi8(after, comma), _mm_cmpeq_epi8(after, line_feed));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(ends, _mm_and_si128(opens, closes))));
    for (; mask != 0; mask &= mask - 1) {
      const char* candidate = p + __builtin_ctz(mask);
      if (memcmp(candidate, user, size) == 0) return candidate;
    }
  }
  return nullptr;
}

#elif defined(__aarch64__) && defined(__ARM_NEON)

const char* find_vector(const char*& p, const char* end, const char* user, size_t size) {
  const uint8x16_t first = vdupq_n_u8(static_cast<uint8_t>(user[0]));
  const uint8x16_t last = vdupq_n_u8(static_cast<uint8_t>(user[size - 1]));
  const uint8x16_t colon = vdupq_n_u8(':');
  const uint8x16_t comma = vdupq_n_u8(',');
  const uint8x16_t line_feed = vdupq_n_u8('\n');
  for (; static_cast<size_t>(end - p) >= size + 16; p += 16) {
    auto load = [](const char* at) { return vld1q_u8(reinterpret_cast<const uint8_t*>(at)); };
    uint8x16_t before = load(p - 1), after = load(p + size);
    uint8x16_t ends = vandq_u8(vceqq_u8(load(p), first), vceqq_u8(load(p + size - 1), last));
    uint8x16_t opens = vorrq_u8(vceqq_u8(before, colon), vceqq_u8(before, comma));
    uint8x16_t closes = vorrq_u8(vceqq_u8(after, comma), vceqq_u8(after, line_feed));
    uint8x16_t hits = vandq_u8(ends, vandq_u8(opens, closes));
    // NEON has no byte movemask: narrowing gives four bits per position,
    // of which one is kept.
    uint64_t mask = vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(hits), 4)), 0);
    for (mask &= 0x8888888888888888u; mask != 0; mask &= mask - 1) {
      const char* candidate = p + (__builtin_ctzll(mask) >> 2);
      if (memcmp(candidate, user, size) == 0) return candidate;
    }
  }
  return nullptr;
}

#endif

}  // namespace

const char* find_member(const char* from, const char* end, const char* user, size_t size) {
  const char* p = from;
#if defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON))
  if (const char* found = find_vector(p, end, user, size)) return found;
#endif
  return find_plain(p, end, user, size);
}

}  // namespace grelm
