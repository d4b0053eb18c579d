// The search at the heart of the group lookup: a user name standing as a
// whole member, at close to the speed of a memchr() pass.
#ifndef GRELM_FIND_MEMBER_H
#define GRELM_FIND_MEMBER_H

#include <cstddef>
#include <cstdint>

namespace grelm {

// What the vector filters compare at each position besides the byte before
// it: two places in the name, each the offset of one of its bytes or the
// name's size, which stands for the byte after it (a comma or a line
// feed). They start at the first and the last byte. On a file whose
// members share those with the name (user000001 among user000002 ...,
// names ending in the same suffix, names that run on past it), most
// members get through, so the filter learns: where the candidates that the
// full check turns away first differ from the name, the next place is
// taken, for the rest of the lookup. Any places give the same answers; they
// only change how much the filter turns away. One per lookup, carried from
// one stretch to the next.
struct MemberFilter {
  static constexpr size_t kUnset = SIZE_MAX;
  // Offsets learnt from: a turned-away candidate that first differs
  // further into a long name teaches nothing.
  static constexpr size_t kTracked = 64;
  size_t place[2] = {kUnset, kUnset};
  size_t replace_next = 0;
  // A third offset of the name, below its size and apart from the places,
  // tested only in the steps whose positions passed the places: where most
  // members share them, it keeps most candidates from the full check.
  size_t check = kUnset;
  // Turned-away candidates by where they first differed: offsets below
  // kTracked, then the byte after the name.
  uint16_t differed[kTracked + 1] = {};
  uint16_t turned_away = 0;
  uintptr_t window_start = 0;
  // Whether the AVX2 filter tests the byte before at every position, as
  // the SSE2 and NEON ones always do. It starts by testing only the two
  // places at every position, and the byte before only in the steps where
  // some position passed them: a load and two instructions fewer for every
  // 32 positions. That pays where such steps are rare (long names that
  // share a head with every member); where positions inside other members
  // pass the places now and then, those steps cost more than it saves, so
  // it counts them and, once a few come close together, tests the byte
  // before everywhere until learning moves the places.
  bool opener_everywhere = false;
  uint16_t opener_failed = 0;
  uintptr_t opener_window_start = 0;
};

// The first place at or after `from`, and before `end`, where the `size`
// (at least 1) bytes at `user` stand between a separator that can open a
// member (':' or ',') and one that can close it (',', '\n' or `end`), or
// nullptr. The byte before `from` must be readable: callers never start at
// the very first byte of a file, which cannot begin a member anyway.
// Whether the ':' is the line's first colon is for the caller to check.
// `filter` is what the search has learnt of this file so far.
const char* find_member(const char* from, const char* end, const char* user, size_t size,
                        MemberFilter* filter);

// Every search this build holds that this processor can run, each with the
// contract of find_member(), which uses the widest. A processor runs only
// that one, so the tests reach the others through this list to hold them
// all to the same answers.
using FindMember = const char* (*)(const char* from, const char* end, const char* user,
                                   size_t size, MemberFilter* filter);
struct MemberSearch {
  const char* name;
  FindMember find;
};
struct MemberSearches {
  MemberSearch each[4];
  size_t count;
};
MemberSearches member_searches();

}  // namespace grelm

#endif  // GRELM_FIND_MEMBER_H
