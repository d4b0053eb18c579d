// SPDX-License-Identifier: Apache-2.0
// The SSE2 operations the filter loop is written over.
#ifndef GRELM_MEMBER_SEARCH_VECTOR_SSE2_H
#define GRELM_MEMBER_SEARCH_VECTOR_SSE2_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter_loop.h"

namespace grelm {
namespace {

// Gives the filter loop its 16-byte SSE2 operations, all static and without state. Comparisons
// yield 0xFF or 0x00 per byte, which both and either combine before none or mask reduces them.
struct Sse2 {
  using Vector = __m128i;
  static constexpr size_t kWidth = 16;
  static constexpr size_t kVectors = 2;
  static constexpr unsigned kStride = 1;
  static constexpr bool kLazyOpener = false;

  GRELM_VECTOR_OP static Vector load(const char* p) {
    // Unaligned, so p may be any address, but all 16 bytes must be readable.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  GRELM_VECTOR_OP static Vector splat(char c) { return _mm_set1_epi8(c); }
  GRELM_VECTOR_OP static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  GRELM_VECTOR_OP static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
  GRELM_VECTOR_OP static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
  GRELM_VECTOR_OP static bool none(Vector v) { return _mm_movemask_epi8(v) == 0; }
  GRELM_VECTOR_OP static uint64_t mask(Vector v) {
    // Bit i stands for byte i: matches at bytes 0 and 3 give 0x9.
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  }
  GRELM_VECTOR_OP static void leave() {}
};

}  // namespace
}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_VECTOR_SSE2_H
