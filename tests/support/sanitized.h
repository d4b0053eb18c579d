// SPDX-License-Identifier: Apache-2.0
// Whether this build runs under a sanitizer that reserves far more address
// space than a test's RLIMIT_AS leaves, so that such tests skip.
#ifndef GRELM_TEST_SANITIZED_H
#define GRELM_TEST_SANITIZED_H

namespace grelm_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace grelm_test

#endif  // GRELM_TEST_SANITIZED_H
