// SPDX-License-Identifier: Apache-2.0
#include "filter_policy.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace grelm {

void FilterPlaces::start(size_t size) {
  if (place[0] != kUnset) return;
  place[0] = 0;
  // A one-byte name has no last byte apart from its first.
  place[1] = size > 1 ? size - 1 : size;
}

bool FilterPlaces::learn(size_t differs, uintptr_t at, size_t size) {
  if (differs < size && differs >= kTracked) return false;
  size_t slot = differs == size ? kTracked : differs;
  // A new window starts its counts afresh; what was learnt stays.
  if (turned_away.opened_by(at)) std::fill(std::begin(differed), std::end(differed), uint16_t{0});
  ++differed[slot];
  if (turned_away.count < kLearnAfter) return false;
  turned_away.count = 0;
  // A candidate found before the places last moved may differ at one of
  // the new places. A place in use is never taken again, so the two stay
  // apart and the byte after the name can only be the second, the one the
  // filter tests as such.
  constexpr size_t kNone = kTracked + 1;
  size_t best = kNone, second = kNone;
  for (size_t i = 0; i <= kTracked; ++i) {
    size_t offset = i == kTracked ? size : i;
    bool taken = offset == place[0] || offset == place[1];
    if (taken || differed[i] == 0) continue;
    if (best == kNone || differed[i] > differed[best]) {
      second = best;
      best = i;
    } else if (second == kNone || differed[i] > differed[second]) {
      second = i;
    }
  }
  if (best == kNone) return false;
  // The runner-up becomes the third place, if it is a byte of the name.
  third = second != kNone && second != kTracked && second < size ? second : kUnset;
  place[replace_next] = best == kTracked ? size : best;
  replace_next ^= 1;
  if (place[0] == size) {
    std::swap(place[0], place[1]);
    replace_next ^= 1;
  }
  return true;
}

}  // namespace grelm
