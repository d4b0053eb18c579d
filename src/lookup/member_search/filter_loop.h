// SPDX-License-Identifier: Apache-2.0
// The vector filter, written once over an instruction set's operations
// (vector_sse2.h, vector_avx2.h, vector_neon.h): each step takes Vectors
// vectors of positions, and keeps a position only when the bytes at the
// filter's two places are the user's and the byte before it can open a
// member, which random text rarely offers; the survivors go to the full
// comparison. Every load stays inside [p - 1, p + size + step), hence the
// loops' bounds; reading p[-1] is the caller's promise.
//
// Everything here is a template over the operations, which have internal
// linkage, so that each instruction set's build of it stays its own.
#ifndef GRELM_MEMBER_SEARCH_FILTER_LOOP_H
#define GRELM_MEMBER_SEARCH_FILTER_LOOP_H

#include <cstddef>
#include <cstdint>

#include "filter_policy.h"
#include "member_rule.h"
#include "searches.h"

// The operations and the loop's helpers are always inlined: a call left
// in the hot loop keeps its values out of registers.
#define GRELM_ALWAYS_INLINE __attribute__((always_inline))
#define GRELM_VECTOR_OP inline GRELM_ALWAYS_INLINE

namespace grelm {

// Where a filter loop stopped: at a member; where the filter wants to go
// on in its other form; or where too few bytes are left for its step.
struct Stop {
  enum Reason { kFound, kOtherForm, kTooFewBytes } reason;
  const char* at;
};

// The bytes the loop compares, as vectors, taken again whenever learning
// moves the places. With AfterName the second place is the byte after the
// name, which must be a comma or a line feed.
template <typename Ops, bool AfterName>
struct Wanted {
  using Vector = typename Ops::Vector;
  size_t at0, at1, third;
  Vector byte0, byte1, byte_third;

  GRELM_VECTOR_OP void take(const FilterPlaces& places, const char* user) {
    at0 = places.place[0], at1 = places.place[1], third = places.third;
    byte0 = Ops::splat(user[at0]);
    byte1 = Ops::splat(AfterName ? kCloser.read : user[at1]);
    byte_third = Ops::splat(third == FilterPlaces::kUnset ? 0 : user[third]);
  }
};

// The lanes of any of the step's vectors.
template <typename Ops, size_t Vectors>
GRELM_VECTOR_OP typename Ops::Vector any_of(const typename Ops::Vector (&v)[Vectors]) {
  typename Ops::Vector any = v[0];
#pragma GCC unroll 8
  for (size_t i = 1; i < Vectors; ++i) any = Ops::either(any, v[i]);
  return any;
}

// The loop in one of its forms: AfterName as above; OpenerEverywhere, the
// byte before tested at every position, or else only in the steps where
// some position passed the places (OpenerPolicy).
template <typename Ops, size_t Vectors, bool AfterName, bool OpenerEverywhere>
Stop filter_loop(const char* p, const char* end, const char* user, size_t size,
                 MemberFilter* filter) {
  using Vector = typename Ops::Vector;
  constexpr size_t kStep = Vectors * Ops::kWidth;
  const Vector opener_bits = Ops::splat(kOpener.bits), opener = Ops::splat(kOpener.read);
  const Vector closer_bits = Ops::splat(kCloser.bits);
  Wanted<Ops, AfterName> want;
  want.take(filter->places, user);
  auto opens = [&](const char* at) GRELM_ALWAYS_INLINE {
    return Ops::equal(Ops::either(Ops::load(at - 1), opener_bits), opener);
  };
  auto passes = [&](const char* at) GRELM_ALWAYS_INLINE {
    Vector b1 = Ops::load(at + want.at1);
    if (AfterName) b1 = Ops::either(b1, closer_bits);
    Vector places =
        Ops::both(Ops::equal(Ops::load(at + want.at0), want.byte0), Ops::equal(b1, want.byte1));
    return OpenerEverywhere ? Ops::both(places, opens(at)) : places;
  };
  auto stop = [](Stop::Reason reason, const char* at) GRELM_ALWAYS_INLINE {
    Ops::leave();
    return Stop{reason, at};
  };
  for (; static_cast<size_t>(end - p) >= size + kStep; p += kStep) {
    // The step's vectors are indexed by constants only, so that they stay
    // in registers rather than on the stack.
    Vector hits[Vectors];
#pragma GCC unroll 8
    for (size_t i = 0; i < Vectors; ++i) hits[i] = passes(p + i * Ops::kWidth);
    if (__builtin_expect(Ops::none(any_of<Ops>(hits)), 1)) continue;
    if (!OpenerEverywhere) {
#pragma GCC unroll 8
      for (size_t i = 0; i < Vectors; ++i) hits[i] = Ops::both(hits[i], opens(p + i * Ops::kWidth));
      if (Ops::none(any_of<Ops>(hits))) {
        if (filter->opener.failed_step(reinterpret_cast<uintptr_t>(p))) {
          return stop(Stop::kOtherForm, p + kStep);
        }
        continue;
      }
    }
    // A step with a candidate: the third place turns most of them away
    // here, on files whose members share the places with the name, before
    // each would leave the loop for the full comparison.
    if (want.third != FilterPlaces::kUnset) {
#pragma GCC unroll 8
      for (size_t i = 0; i < Vectors; ++i) {
        Vector third = Ops::load(p + i * Ops::kWidth + want.third);
        hits[i] = Ops::both(hits[i], Ops::equal(third, want.byte_third));
      }
      if (Ops::none(any_of<Ops>(hits))) continue;
    }
    // The candidates, as few 64-bit masks as hold the step's positions.
    constexpr size_t kMaskBits = Ops::kWidth * Ops::kStride;
    constexpr size_t kPerWord = 64 / kMaskBits < Vectors ? 64 / kMaskBits : Vectors;
    static_assert(Vectors % kPerWord == 0);
    constexpr size_t kWords = Vectors / kPerWord;
    uint64_t words[kWords] = {};
#pragma GCC unroll 8
    for (size_t i = 0; i < Vectors; ++i) {
      words[i / kPerWord] |= Ops::mask(hits[i]) << (i % kPerWord * kMaskBits % 64);
    }
    for (size_t w = 0; w < kWords; ++w) {
      const char* base = p + w * kPerWord * Ops::kWidth;
      for (uint64_t mask = words[w]; mask != 0; mask &= mask - 1) {
        const char* candidate =
            base + static_cast<unsigned>(__builtin_ctzll(mask)) / Ops::kStride;
        Comparison seen = compare_candidate(candidate, end, user, size);
        if (seen.kind == Comparison::kMember) return stop(Stop::kFound, candidate);
        if (seen.kind == Comparison::kByteBefore) continue;  // no place can say so
        if (!filter->places.learn(seen.at, reinterpret_cast<uintptr_t>(candidate), size)) {
          continue;
        }
        filter->opener.places_moved();
        // A place moved to or from the byte after the name: the rest of
        // the stretch, from just past this candidate, is for the other form.
        if (filter->places.after_name(size) != AfterName) {
          return stop(Stop::kOtherForm, candidate + 1);
        }
        want.take(filter->places, user);
      }
    }
    // Learning moved the places, and the byte before goes back to being
    // tested only where they pass.
    if (Ops::kLazyOpener && OpenerEverywhere && !filter->opener.everywhere) {
      return stop(Stop::kOtherForm, p + kStep);
    }
  }
  return stop(Stop::kTooFewBytes, p);
}

// The loop in the form the filter asks for now.
template <typename Ops, size_t Vectors>
Stop filter_in_form(const char* p, const char* end, const char* user, size_t size,
                    MemberFilter* filter) {
  bool after = filter->places.after_name(size);
  if constexpr (Ops::kLazyOpener) {
    if (!filter->opener.everywhere) {
      return after ? filter_loop<Ops, Vectors, true, false>(p, end, user, size, filter)
                   : filter_loop<Ops, Vectors, false, false>(p, end, user, size, filter);
    }
  }
  return after ? filter_loop<Ops, Vectors, true, true>(p, end, user, size, filter)
               : filter_loop<Ops, Vectors, false, true>(p, end, user, size, filter);
}

// Steps of Vectors vectors from `from`, each form handing the rest of the
// stretch to the next: stops at a member or where too few bytes are left.
template <typename Ops, size_t Vectors>
Stop filter_pass(const char* from, const char* end, const char* user, size_t size,
                 MemberFilter* filter) {
  Stop stop{Stop::kOtherForm, from};
  while (stop.reason == Stop::kOtherForm) {
    stop = filter_in_form<Ops, Vectors>(stop.at, end, user, size, filter);
  }
  return stop;
}

// The whole search over one instruction set: its widest steps, then single
// vectors, then the plain search over the last few positions.
template <typename Ops>
const char* filter_search(const char* from, const char* end, const char* user, size_t size,
                          MemberFilter* filter) {
  filter->places.start(size);
  Stop stop = filter_pass<Ops, Ops::kVectors>(from, end, user, size, filter);
  if (stop.reason != Stop::kFound && Ops::kVectors > 1) {
    stop = filter_pass<Ops, 1>(stop.at, end, user, size, filter);
  }
  if (stop.reason == Stop::kFound) return stop.at;
  return find_plain(stop.at, end, user, size, filter);
}

}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_FILTER_LOOP_H
