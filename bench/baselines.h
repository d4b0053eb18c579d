// SPDX-License-Identifier: Apache-2.0
// What the library is measured against, on the same workloads:
//  - naive: the plain way, a heap line buffer of 256 bytes doubled around
//    fgets() and every split done with g_strsplit();
//  - floor: the least work that gives the same results: fgets() into a
//    stack buffer, one pass for the separators, and only the allocations
//    the caller receives.
// Each returns what the library's function would, in the same form.
#ifndef GRELM_BENCH_BASELINES_H
#define GRELM_BENCH_BASELINES_H

#include <cstdio>

#include "grelm_entry.h"

namespace grelm_bench {

GrelmEntry* naive_entry(FILE* stream);
GrelmEntry* floor_entry(FILE* stream);

GrelmEntryGroup* naive_group(FILE* stream);
// The floor, but with the member list split by g_strsplit().
GrelmEntryGroup* floor_group_strsplit(FILE* stream);

char** naive_lookup(const char* user);
// Reads the whole file and makes one memchr() pass over it; the answer
// (the last line's group) is then allocated as the library would.
char** floor_lookup(const char* user);

// The system calls of a lookup of a small file and nothing else: open()
// as the lookup opens, fstat(), one read() of the file's size and a byte
// more, fstat(), close(). Returns the number of bytes read.
size_t system_calls_floor(char* buffer, size_t buffer_size);

// The copy limit: the group file read in 64 KiB read() calls into one
// reused buffer, and nothing else. No lookup that reads the file can take
// less. Returns the number of bytes read.
size_t copy_limit(char* buffer, size_t buffer_size);
// The copy limit plus one memchr() pass over each chunk for a byte the file
// never holds: the cost of one compare a byte, the least that any search of
// every position adds.
size_t one_compare_limit(char* buffer, size_t buffer_size);
// The copy limit plus the member search's AVX2 filter over each chunk,
// with nothing let through: the least that its loop adds, with the two
// places alone (two compares a byte) and with the byte before too (three).
// Only on x86-64, where can_run_filter_limits() (the processor has AVX2).
bool can_run_filter_limits();
#if defined(__x86_64__)
size_t two_compare_limit(char* buffer, size_t buffer_size);
size_t three_compare_limit(char* buffer, size_t buffer_size);
#endif
inline constexpr size_t kCopyLimitRead = 64 * 1024;

}  // namespace grelm_bench

#endif  // GRELM_BENCH_BASELINES_H
