// SPDX-License-Identifier: Apache-2.0
// Writes the benchmarks' group file of LINES lines to standard output, so
// that a server under load reads the very file the lookup benchmark times.
#include <cstdio>
#include <cstdlib>

#include "workloads.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  unsigned long lines = argc == 2 ? strtoul(argv[1], &end, 10) : 0;
  if (lines == 0 || *end != '\0') {
    fprintf(stderr, "usage: %s LINES (the last line puts %s in admins)\n", argv[0],
            grelm_bench::kLookupUser);
    return 2;
  }
  std::string file = grelm_bench::group_file(lines);
  return fwrite(file.data(), 1, file.size(), stdout) == file.size() ? 0 : 1;
}
