// SPDX-License-Identifier: Apache-2.0
// What the x86-64 vector searches need of the processor and its kernel,
// decided from the raw readings alone, so that the rule can be held to a
// table on any machine, not only to the processor the tests run on.
#ifndef GRELM_MEMBER_SEARCH_VECTOR_SUPPORT_H
#define GRELM_MEMBER_SEARCH_VECTOR_SUPPORT_H

#if defined(__x86_64__)

#include <cpuid.h>

// The resolver runs while the library is relocated, before a sanitizer's
// runtime has started: what it runs is inlined and left uninstrumented,
// stack redzones and checks included, since any of them calls or reads
// into a runtime that is not there yet.
#if defined(__clang__)
#define GRELM_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define GRELM_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))
#endif
#define GRELM_CPU_PROBE inline __attribute__((always_inline)) GRELM_UNINSTRUMENTED

namespace grelm {

struct CpuReadings {
  unsigned leaf1_ecx = 0;  // CPUID leaf 1: OSXSAVE and AVX
  unsigned xcr0 = 0;       // the register states the kernel saves; 0 unless
                           // OSXSAVE says that xgetbv may be run
  unsigned leaf7_ebx = 0;  // CPUID leaf 7, sub-leaf 0; 0 without leaf 7
};

// XCR0's bits for the states that the searches' registers need saved.
inline constexpr unsigned kSavesYmm = 0x6;     // SSE and AVX
inline constexpr unsigned kSavesEvex = 0xe6;   // and opmask, ZMM_Hi256, Hi16_ZMM

struct VectorSupport {
  bool avx2;      // and the kernel saves the YMM registers
  bool avx512vl;  // with AVX2; EVEX reaches the mask registers and the
                  // upper 16 vector registers, whose state it saves too
};

GRELM_CPU_PROBE constexpr VectorSupport vector_support_of(CpuReadings cpu) {
  bool ymm = (cpu.leaf1_ecx & bit_OSXSAVE) && (cpu.leaf1_ecx & bit_AVX) &&
             (cpu.xcr0 & kSavesYmm) == kSavesYmm;
  bool avx2 = ymm && (cpu.leaf7_ebx & bit_AVX2);
  bool avx512vl = avx2 && (cpu.xcr0 & kSavesEvex) == kSavesEvex &&
                  (cpu.leaf7_ebx & bit_AVX512F) && (cpu.leaf7_ebx & bit_AVX512VL);
  return {avx2, avx512vl};
}

}  // namespace grelm

#endif  // __x86_64__

#endif  // GRELM_MEMBER_SEARCH_VECTOR_SUPPORT_H
