// SPDX-License-Identifier: Apache-2.0
#include "alloc_counter.h"

#include <malloc.h>

#include <algorithm>

// glibc's own entry points: the replacements below forward to these, since a call to malloc() from
// inside malloc() would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace grelm_bench::alloc_counter {
namespace {

// This program's own bookkeeping; single-threaded by design.
bool counting = false;
size_t calls = 0;
// Signed, because freeing a block from before start() takes it below zero: from 0, freeing 100
// usable bytes and taking 60 leaves -40, and peak stays 0.
long long held = 0;
long long peak = 0;

void add(void* p) {
  if (!counting || p == nullptr) return;
  // The usable size, not the requested one, so that remove() can later subtract the same amount
  // from the pointer alone.
  held += static_cast<long long>(malloc_usable_size(p));
  peak = std::max(peak, held);
}

void remove(void* p) {
  if (counting && p != nullptr) held -= static_cast<long long>(malloc_usable_size(p));
}

}  // namespace

void start() {
  calls = 0;
  held = peak = 0;
  counting = true;
}
void stop() { counting = false; }
size_t allocations() { return calls; }
size_t peak_bytes() { return static_cast<size_t>(peak); }

}  // namespace grelm_bench::alloc_counter

namespace counter = grelm_bench::alloc_counter;

extern "C" void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (counter::counting) ++counter::calls;
  counter::add(p);
  return p;
}

extern "C" void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  if (counter::counting) ++counter::calls;
  counter::add(p);
  return p;
}

extern "C" void* realloc(void* old, size_t size) {
  // Has to come before the call, which may free the old block and so make its size unreadable.
  counter::remove(old);
  void* p = __libc_realloc(old, size);
  if (counter::counting) ++counter::calls;
  // A failed resize leaves the old block allocated, so its size is added back; a null result for
  // size 0 adds nothing.
  counter::add(p != nullptr ? p : (size == 0 ? nullptr : old));
  return p;
}

extern "C" void free(void* p) {
  counter::remove(p);
  __libc_free(p);
}
