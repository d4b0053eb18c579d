// SPDX-License-Identifier: Apache-2.0
// The search at the heart of the group lookup: a user name standing as a
// whole member, at close to the speed of a memchr() pass.
#ifndef GRELM_MEMBER_SEARCH_MEMBER_SEARCH_H
#define GRELM_MEMBER_SEARCH_MEMBER_SEARCH_H

#include <cstddef>

#include "filter_policy.h"

namespace grelm {

// The first place at or after `from`, and before `end`, where the `size`
// (at least 1) bytes at `user` stand between a separator that can open a
// member (':' or ',') and one that can close it (',', '\n' or `end`), or
// nullptr. The byte before `from` must be readable: callers never start at
// the very first byte of a file, which cannot begin a member anyway.
// Whether the ':' is the line's first colon is for the caller to decide.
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

#endif  // GRELM_MEMBER_SEARCH_MEMBER_SEARCH_H
