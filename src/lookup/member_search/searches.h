// SPDX-License-Identifier: Apache-2.0
// Each member search this library holds, with the contract of
// find_member(); dispatch.cc picks one for find_member() and lists them
// all for the tests.
#ifndef GRELM_MEMBER_SEARCH_SEARCHES_H
#define GRELM_MEMBER_SEARCH_SEARCHES_H

#include <cstddef>

#include "filter_policy.h"

namespace grelm {

// One position at a time, led by memchr() to the user's first byte: the
// portable search, and the tail that the vector filters leave.
const char* find_plain(const char* from, const char* end, const char* user, size_t size,
                       MemberFilter* filter);

#if defined(__x86_64__)
const char* find_sse2(const char* from, const char* end, const char* user, size_t size,
                      MemberFilter* filter);
// search_avx2.cc, built once for each.
namespace avx2 {
const char* find(const char* from, const char* end, const char* user, size_t size,
                 MemberFilter* filter);
}
namespace avx2_avx512vl {
const char* find(const char* from, const char* end, const char* user, size_t size,
                 MemberFilter* filter);
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
const char* find_neon(const char* from, const char* end, const char* user, size_t size,
                      MemberFilter* filter);
#endif

}  // namespace grelm

#endif  // GRELM_MEMBER_SEARCH_SEARCHES_H
