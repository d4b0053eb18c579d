// SPDX-License-Identifier: Apache-2.0
// The AVX2 search. CMake builds this file twice, with AVX2 alone and with
// AVX-512VL too, GRELM_AVX2_BUILD naming the namespace of each build.
#include "searches.h"
#include "vector_avx2.h"

namespace grelm::GRELM_AVX2_BUILD {

const char* find(const char* from, const char* end, const char* user, size_t size,
                 MemberFilter* filter) {
  return filter_search<Avx2>(from, end, user, size, filter);
}

}  // namespace grelm::GRELM_AVX2_BUILD
