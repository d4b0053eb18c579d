// SPDX-License-Identifier: Apache-2.0
// The AVX2 operations the filter loop is written over; only for files
// built with AVX2 enabled (search_avx2.cc). Built with AVX-512VL as well,
// the same code gets each position's tests folded into ternary-logic
// instructions by the compiler.
#ifndef GRELM_MEMBER_SEARCH_VECTOR_AVX2_H
#define GRELM_MEMBER_SEARCH_VECTOR_AVX2_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter_loop.h"

namespace grelm {
namespace {

struct Avx2 {
  using Vector = __m256i;
  static constexpr size_t kWidth = 32;
  static constexpr size_t kVectors = 4;
  static constexpr unsigned kStride = 1;
  static constexpr bool kLazyOpener = true;

  GRELM_VECTOR_OP static Vector load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  GRELM_VECTOR_OP static Vector splat(char c) { return _mm256_set1_epi8(c); }
  GRELM_VECTOR_OP static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  GRELM_VECTOR_OP static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  GRELM_VECTOR_OP static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  GRELM_VECTOR_OP static bool none(Vector v) { return _mm256_testz_si256(v, v); }
  GRELM_VECTOR_OP static uint64_t mask(Vector v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }
  // The SSE code the search returns to pays for upper halves left dirty.
  GRELM_VECTOR_OP static void leave() { _mm256_zeroupper(); }
};

}  // namespace
}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_VECTOR_AVX2_H
