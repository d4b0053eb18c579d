// SPDX-License-Identifier: Apache-2.0
// Two builds of the library side by side in one process: each one's lookup
// of the benchmarks' user, in turns within every round, so that a change is
// measured against the build before it without keeping the old code. On a
// shared machine whose speed drifts over seconds, the ratio of turns taken
// side by side holds still where separate runs do not.
//
// Usage: grelm_compare_libraries BEFORE.so AFTER.so [LINES [ROUNDS [LOOKUPS
// [LINE_BYTES]]]]: LOOKUPS to a turn (200), lines of LINE_BYTES each if
// given, else of eight members.
#include <dlfcn.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "workloads.h"

namespace {

using Lookup = char** (*)(const char*);

struct Build {
  const char* path;
  Lookup lookup = nullptr;
  std::vector<double> ns;  // per lookup, one figure a round
};

// Both files carry the same soname; loaded by path, each is a library of
// its own, and RTLD_LOCAL keeps their symbols apart.
bool load(Build* build) {
  void* handle = dlopen(build->path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    fprintf(stderr, "%s\n", dlerror());
    return false;
  }
  build->lookup = reinterpret_cast<Lookup>(dlsym(handle, "grelm_entry_get_groups"));
  return build->lookup != nullptr;
}

// The time of one lookup, over a turn of `lookups`; false when one gave
// no answer.
bool take_turn(Build* build, int lookups) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) {
    char** groups = build->lookup(grelm_bench::kLookupUser);
    if (groups == nullptr) return false;
    g_strfreev(groups);
  }
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  build->ns.push_back(spent.count() / lookups);
  return true;
}

double quantile(std::vector<double> values, double q) {
  auto at = values.begin() + static_cast<long>(q * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s BEFORE.so AFTER.so [LINES [ROUNDS [LOOKUPS [LINE_BYTES]]]]\n",
            argv[0]);
    return 2;
  }
  size_t lines = argc > 3 ? strtoul(argv[3], nullptr, 10) : 40;
  int rounds = argc > 4 ? atoi(argv[4]) : 2000;
  int lookups = argc > 5 ? atoi(argv[5]) : 200;
  size_t line_bytes = argc > 6 ? strtoul(argv[6], nullptr, 10) : 0;
  std::string failure = grelm_bench::use_private_group_directory();
  if (!failure.empty()) {
    fprintf(stderr, "no private /etc/apache2: %s\n", failure.c_str());
    return 1;
  }
  std::string file = line_bytes > 0 ? grelm_bench::long_lines_group_file(lines, line_bytes)
                                    : grelm_bench::group_file(lines);
  if (!grelm_bench::install_group_file(file)) {
    fprintf(stderr, "cannot write the group file\n");
    return 1;
  }
  Build builds[2] = {{argv[1], nullptr, {}}, {argv[2], nullptr, {}}};
  if (!load(&builds[0]) || !load(&builds[1])) return 1;
  std::vector<double> ratios;  // after / before, round by round
  for (int round = 0; round < rounds; ++round) {
    // Who goes first alternates, so that neither always follows the other.
    int first = round % 2;
    if (!take_turn(&builds[first], lookups) || !take_turn(&builds[1 - first], lookups)) {
      fprintf(stderr, "a lookup gave no answer\n");
      return 1;
    }
    ratios.push_back(builds[1].ns.back() / builds[0].ns.back());
  }
  // The first tenth warms the caches and the file's pages.
  for (Build& build : builds) build.ns.erase(build.ns.begin(), build.ns.begin() + rounds / 10);
  ratios.erase(ratios.begin(), ratios.begin() + rounds / 10);
  printf("%zu lines%s, %d rounds of %d lookups each\n", lines,
         line_bytes > 0 ? (" of " + std::to_string(line_bytes) + " bytes").c_str() : "", rounds,
         lookups);
  for (const Build& build : builds) {
    printf("%s: %.0f ns per lookup (median; quartiles %.0f, %.0f)\n", build.path,
           quantile(build.ns, 0.5), quantile(build.ns, 0.25), quantile(build.ns, 0.75));
  }
  printf("after / before, round by round: median %.3f (quartiles %.3f, %.3f)\n",
         quantile(ratios, 0.5), quantile(ratios, 0.25), quantile(ratios, 0.75));
  return 0;
}
