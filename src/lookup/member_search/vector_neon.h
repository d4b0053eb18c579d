// SPDX-License-Identifier: Apache-2.0
// The NEON operations the filter loop is written over.
#ifndef GRELM_MEMBER_SEARCH_VECTOR_NEON_H
#define GRELM_MEMBER_SEARCH_VECTOR_NEON_H

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "filter_loop.h"

namespace grelm {
namespace {

struct Neon {
  using Vector = uint8x16_t;
  static constexpr size_t kWidth = 16;
  static constexpr size_t kVectors = 2;
  // NEON has no byte movemask: narrowing gives four bits per position, of
  // which one is kept.
  static constexpr unsigned kStride = 4;
  static constexpr bool kLazyOpener = false;

  GRELM_VECTOR_OP static Vector load(const char* p) {
    return vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  }
  GRELM_VECTOR_OP static Vector splat(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
  GRELM_VECTOR_OP static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
  GRELM_VECTOR_OP static Vector both(Vector a, Vector b) { return vandq_u8(a, b); }
  GRELM_VECTOR_OP static Vector either(Vector a, Vector b) { return vorrq_u8(a, b); }
  GRELM_VECTOR_OP static bool none(Vector v) { return vmaxvq_u8(v) == 0; }
  GRELM_VECTOR_OP static uint64_t mask(Vector v) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(v), 4)), 0) &
           0x8888888888888888u;
  }
  GRELM_VECTOR_OP static void leave() {}
};

}  // namespace
}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_VECTOR_NEON_H
