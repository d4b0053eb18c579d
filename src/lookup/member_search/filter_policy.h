// SPDX-License-Identifier: Apache-2.0
// What the vector filters learn of a file while a lookup runs, apart from
// the loops that use it, so that each choice can be tested on its own.
// One MemberFilter per lookup, carried from one stretch to the next. Any
// choice gives the same answers; it only changes how many positions the
// filter lets through to the full comparison.
#ifndef GRELM_MEMBER_SEARCH_FILTER_POLICY_H
#define GRELM_MEMBER_SEARCH_FILTER_POLICY_H

#include <cstddef>
#include <cstdint>

// What the filter loops call at every step that has a candidate is
// inlined into them: out of line, each call from the AVX2 loop would save
// and restore its vectors around it. Never left out of line, these are
// also never built once for AVX2 and kept by the linker for SSE2 callers.
#define GRELM_POLICY_INLINE inline __attribute__((always_inline))

namespace grelm {

// Counts events that matter only when they come close together: where
// they are rare, the filter is doing its job.
struct EventWindow {
  static constexpr uintptr_t kSpan = 4096;  // bytes of the file
  uint16_t count = 0;
  uintptr_t start = 0;

  // Counts one more at `at`; a window that `at` lies past starts afresh
  // there, and then true.
  GRELM_POLICY_INLINE bool opened_by(uintptr_t at) {
    bool opens = count == 0 || at - start > kSpan;
    if (opens) {
      start = at;
      count = 0;
    }
    ++count;
    return opens;
  }
};

// The filter compares, at each position, the byte before it and the bytes
// at two places of the name: each the offset of one of its bytes, or the
// name's size, which stands for the byte after it (a comma or a line
// feed). They start at the first and the last byte. On a file whose
// members share those with the name (user000001 among user000002 ...,
// names ending in the same suffix, names that run on past it), most
// members get through, so the filter learns: where the candidates that the
// full comparison turns away first differ from the name, the next place
// is taken, for the rest of the lookup.
//
// What holds after every call, and what the filter loops rely on: the two
// places differ; the first is a byte of the name; only the second may be
// the byte after it; the third place is unset or a byte of the name apart
// from both.
struct FilterPlaces {
  static constexpr size_t kUnset = SIZE_MAX;
  // Offsets learnt from: a turned-away candidate that first differs
  // further into a long name teaches nothing.
  static constexpr size_t kTracked = 64;
  // Turned-away candidates within one window before the places move.
  static constexpr uint16_t kLearnAfter = 8;

  size_t place[2] = {kUnset, kUnset};
  // A third offset of the name, tested only in the steps whose positions
  // passed the two places and the byte before: where most members share
  // those, it keeps most candidates from the full comparison.
  size_t third = kUnset;
  size_t replace_next = 0;
  // Turned-away candidates by where they first differed: offsets below
  // kTracked, then the byte after the name. They count only within the
  // window of turned_away, whose opening zeroes them, so nothing zeroes
  // them before: that would be work for every lookup, and most never turn
  // a candidate away.
  uint16_t differed[kTracked + 1];
  EventWindow turned_away;

  // Provided, so that a MemberFilter made by value (MemberFilter{}) leaves
  // `differed` unset too.
  FilterPlaces() {}

  // The first and the last byte (the byte after a one-byte name), unless
  // places were learnt already.
  void start(size_t size);
  bool after_name(size_t size) const { return place[1] == size; }
  // Learns from a candidate at `at` that the full comparison turned away
  // and whose first `differs` bytes are the user's (`size` when it was the
  // byte after the name); true when that moved a place.
  bool learn(size_t differs, uintptr_t at, size_t size);
};

// Whether the AVX2 filter tests the byte before at every position, as the
// SSE2 and NEON ones always do. It starts by testing only the two places
// at every position, and the byte before only in the steps where some
// position passed them: a load and two instructions fewer for each vector.
// That pays where such steps are rare (long names that share a head with
// every member); where positions inside other members pass the places now
// and then, those steps cost more than it saves, so it counts them and,
// once a few come close together, tests the byte before everywhere until
// learning moves the places.
struct OpenerPolicy {
  // Each such step costs a branch that the processor mispredicts, and on
  // files too large for it to learn the pattern two within a window
  // already cost what the saved load gains.
  static constexpr uint16_t kFailedStepsBeforeEverywhere = 2;

  bool everywhere = false;
  EventWindow failed_steps;

  // Counts a step whose positions passed the places and all failed the
  // byte before; true when that moved the filter to test it everywhere.
  GRELM_POLICY_INLINE bool failed_step(uintptr_t at) {
    failed_steps.opened_by(at);
    if (failed_steps.count < kFailedStepsBeforeEverywhere) return false;
    everywhere = true;
    return true;
  }
  // New places pass other positions: start again with the byte before
  // tested only where they pass.
  void places_moved() { *this = OpenerPolicy(); }
};

struct MemberFilter {
  FilterPlaces places;
  OpenerPolicy opener;  // read by the AVX2 filter alone
};

}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_FILTER_POLICY_H
