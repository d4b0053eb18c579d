// Heap use, measured by counting allocations: the peak heap of one lookup
// on the million-line group file beside the file's size, and allocations
// per record for each reader. Prints "memory KEY VALUE" lines.
#include <glib.h>

#include <cstdio>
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

int main() {
  std::string failure = use_private_group_directory();
  if (!failure.empty()) {
    fprintf(stderr, "no private /etc/apache2: %s\n", failure.c_str());
    return 1;
  }
  std::string file = group_file(1000000);
  if (!install_group_file(file)) return 1;
  printf("memory group_file_bytes %zu\n", file.size());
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
