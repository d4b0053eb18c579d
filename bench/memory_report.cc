// SPDX-License-Identifier: Apache-2.0
// Heap use, measured by counting allocations: the peak heap of one lookup
// on the million-line group file beside the file's size, and allocations
// per record for each reader. Prints "memory KEY VALUE" lines.
#include <glib.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "alloc_counter.h"
#include "baselines.h"
#include "grelm_entry.h"
#include "workloads.h"

namespace counter = grelm_bench::alloc_counter;
using namespace grelm_bench;

template <typename Record>
void per_record(const char* name, const std::string& text, Record* (*read)(FILE*),
                void (*release)(Record*)) {
  FILE* stream = temporary_stream(text);
  size_t records = 0;
  counter::start();
  while (Record* record = read(stream)) {
    release(record);
    ++records;
  }
  counter::stop();
  fclose(stream);
  printf("memory allocations_per_record/%s %.3f\n", name,
         static_cast<double>(counter::allocations()) / static_cast<double>(records));
}

// A /proc/self/status figure, in bytes.
long long status_bytes(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long long kib = -1;
  while (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, key, strlen(key)) == 0) kib = atoll(line + strlen(key) + 1);
  }
  if (f != nullptr) fclose(f);
  return kib * 1024;
}

// The resident-set growth of one lookup in a process that has done no
// lookup yet: its peak resident set during the call over what it held
// before.
void resident_growth(const char* name, char** (*lookup)(const char*)) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    FILE* clear = fopen("/proc/self/clear_refs", "w");  // resets the peak
    if (clear != nullptr) {
      fputs("5", clear);
      fclose(clear);
    }
    long long before = status_bytes("VmRSS:");
    char** answer = lookup(kLookupUser);
    long long peak = status_bytes("VmHWM:");
    g_strfreev(answer);
    printf("memory lookup_rss_growth_bytes/%s %lld\n", name, peak - before);
    fflush(stdout);
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
}

int main() {
  std::string failure = use_private_group_directory();
  if (!failure.empty()) {
    fprintf(stderr, "no private /etc/apache2: %s\n", failure.c_str());
    return 1;
  }
  std::string file = group_file(1000000);
  if (!install_group_file(file)) return 1;
  printf("memory group_file_bytes %zu\n", file.size());
  // Held no longer, so that the resident set measures the lookups alone.
  std::string().swap(file);
  malloc_trim(0);
  resident_growth("library", grelm_entry_get_groups);
  resident_growth("floor", floor_lookup);
  using Lookup = char** (*)(const char*);
  const std::pair<const char*, Lookup> lookups[] = {
      {"library", grelm_entry_get_groups}, {"naive", naive_lookup}, {"floor", floor_lookup}};
  for (auto [name, lookup] : lookups) {
    counter::start();
    char** answer = lookup(kLookupUser);
    counter::stop();
    g_strfreev(answer);
    printf("memory lookup_peak_bytes/%s %zu\n", name, counter::peak_bytes());
  }
  // Lines longer than the read chunk stream past it: the peak stays the
  // chunk's, whatever the lines' lengths.
  std::string long_lines = long_lines_group_file(16, size_t{1} << 20);
  if (!install_group_file(long_lines)) return 1;
  printf("memory long_lines_file_bytes %zu\n", long_lines.size());
  std::string().swap(long_lines);
  counter::start();
  g_strfreev(grelm_entry_get_groups(kLookupUser));
  counter::stop();
  printf("memory lookup_peak_bytes/library_long_lines %zu\n", counter::peak_bytes());

  std::string entries = entry_lines(100000);
  per_record<GrelmEntry>("entries/library", entries, grelm_entry_get, grelm_entry_free);
  per_record<GrelmEntry>("entries/naive", entries, naive_entry, grelm_entry_free);
  per_record<GrelmEntry>("entries/floor", entries, floor_entry, grelm_entry_free);
  std::string groups = group_lines(100000);
  per_record<GrelmEntryGroup>("groups/library", groups, grelm_entry_get_group,
                              grelm_entry_free_group);
  per_record<GrelmEntryGroup>("groups/naive", groups, naive_group, grelm_entry_free_group);
  per_record<GrelmEntryGroup>("groups/floor", groups, floor_group_strsplit,
                              grelm_entry_free_group);
  return 0;
}
