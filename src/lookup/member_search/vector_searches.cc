// SPDX-License-Identifier: Apache-2.0
// The searches built with the instruction set every processor of the
// architecture has.
#include <cstring>

#include "member_rule.h"
#include "searches.h"

#if defined(__x86_64__)
#include "vector_sse2.h"
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "vector_neon.h"
#endif

namespace grelm {

// Finds a user's name in a byte range, either by stepping through occurrences of its first byte or
// by running the shared filter loop over the target architecture's baseline vector type.
// find_plain leaves its filter unused.
const char* find_plain(const char* from, const char* end, const char* user, size_t size,
                       MemberFilter*) {
  for (const char* p = from; static_cast<size_t>(end - p) >= size; ++p) {
    // The count covers only starts that leave room for the name: with 10 bytes left and size 4, it
    // is 7. size must be at least 1.
    p = static_cast<const char*>(memchr(p, user[0], static_cast<size_t>(end - p) - size + 1));
    if (p == nullptr) return nullptr;
    if (member_at(p, end, user, size)) return p;
  }
  return nullptr;
}

#if defined(__x86_64__)
const char* find_sse2(const char* from, const char* end, const char* user, size_t size,
                      MemberFilter* filter) {
  return filter_search<Sse2>(from, end, user, size, filter);
}
#elif defined(__aarch64__) && defined(__ARM_NEON)
const char* find_neon(const char* from, const char* end, const char* user, size_t size,
                      MemberFilter* filter) {
  return filter_search<Neon>(from, end, user, size, filter);
}
#endif

}  // namespace grelm
