// SPDX-License-Identifier: Apache-2.0
// The member rule, written once: what stands as a whole member in a
// stretch of group lines, and the full comparison that holds a candidate to
// it. Every search (plain and vector) and the filter's byte tests take
// their separators from group_line.h.
//
// Everything here has internal linkage: the AVX2 searches include it in
// files built with wider instruction sets, and an inline copy built there
// must never be the one the linker keeps for the other searches.
#ifndef GRELM_MEMBER_SEARCH_MEMBER_RULE_H
#define GRELM_MEMBER_SEARCH_MEMBER_RULE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lookup/group_line.h"

namespace grelm {
namespace {

// A member opens after the line's colon or a comma. Whether that colon is
// the line's first is for the caller of the search to decide.
inline bool opens_member(char c) { return c == kNameEnd || c == kMemberSeparator; }

// A member closes at a comma, a line feed or the end of the stretch.
inline bool closes_member(const char* p, const char* end) {
  return p == end || *p == kMemberSeparator || *p == kLineEnd;
}

inline bool member_at(const char* p, const char* end, const char* user, size_t size) {
  return opens_member(p[-1]) && memcmp(p, user, size) == 0 && closes_member(p + size, end);
}

// The vector filters test a separator class with one OR and one compare:
// both bytes of the class read the same once the bits in which they differ
// are set. A few other bytes read so too (the full comparison turns them
// away), which is the price of one instruction fewer at every position.
struct ByteClass {
  char bits;  // set before the compare
  char read;  // what the two separators then read
};
constexpr ByteClass either_of(char a, char b) {
  return {static_cast<char>(a ^ b), static_cast<char>(a | (a ^ b))};
}
constexpr bool in_class(ByteClass c, char byte) {
  return static_cast<char>(byte | c.bits) == c.read;
}

// The byte before a member, and the byte after it when the filter tests
// that in place of one of the name's.
constexpr ByteClass kOpener = either_of(kNameEnd, kMemberSeparator);
constexpr ByteClass kCloser = either_of(kMemberSeparator, kLineEnd);
static_assert(in_class(kOpener, kNameEnd) && in_class(kOpener, kMemberSeparator));
static_assert(in_class(kCloser, kMemberSeparator) && in_class(kCloser, kLineEnd));

// How many of the `size` bytes at `p` equal the user's before the first
// that differs, compared eight at a time: the candidates that the filter
// lets through on the files where it learns share long heads with the name.
inline size_t same_bytes(const char* p, const char* user, size_t size) {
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

// What the full comparison found at a candidate: a member, or where it
// first differs from one. One pass over the bytes answers both.
struct Comparison {
  enum Kind { kMember, kByteBefore, kDiffers } kind;
  // With kDiffers: the offset of the first byte that differs from the
  // name's, or `size` for the byte after the name.
  size_t at;
};

inline Comparison compare_candidate(const char* candidate, const char* end, const char* user,
                                    size_t size) {
  size_t same = same_bytes(candidate, user, size);
  if (same < size) return {Comparison::kDiffers, same};
  if (!closes_member(candidate + size, end)) return {Comparison::kDiffers, size};
  return {opens_member(candidate[-1]) ? Comparison::kMember : Comparison::kByteBefore, size};
}

}  // namespace
}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_MEMBER_RULE_H
