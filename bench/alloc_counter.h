// SPDX-License-Identifier: Apache-2.0
// Counts the heap use of the code between start() and stop(), by standing
// in for malloc() and friends in the program that links it (and so in
// GLib's and the library's calls too).
#ifndef GRELM_BENCH_ALLOC_COUNTER_H
#define GRELM_BENCH_ALLOC_COUNTER_H

#include <cstddef>

namespace grelm_bench::alloc_counter {

void start();
void stop();
size_t allocations();  // malloc, calloc and realloc calls while counting
size_t peak_bytes();   // the most held at once, above what was held at start()

}  // namespace grelm_bench::alloc_counter

#endif  // GRELM_BENCH_ALLOC_COUNTER_H
