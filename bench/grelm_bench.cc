// SPDX-License-Identifier: Apache-2.0
// The library side by side with the naive way and the floor, in one run.
// Names are WORKLOAD/VARIANT[/SIZE] so that scripts/bench can pair them up.
// How glibc treats the large buffers of the lookups and long lines (fresh
// pages from mmap() at every call, or heap memory reused) is set from
// outside, by scripts/bench, through glibc's MALLOC_* variables.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "baselines.h"
#include "grelm_entry.h"
#include "workloads.h"

namespace grelm_bench {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// Workload files, made once per process and kept open.
FILE* stream_for(const std::string& key, std::string (*make)(size_t), size_t size) {
  static std::map<std::string, std::unique_ptr<FILE, FileCloser>> streams;
  auto& slot = streams[key];
  if (!slot) slot.reset(temporary_stream(make(size)));
  return slot.get();
}

template <typename Record, Record* (*Read)(FILE*), void (*Release)(Record*)>
void read_all(benchmark::State& state, FILE* stream) {
  size_t records = 0;
  for (auto _ : state) {
    rewind(stream);
    while (Record* record = Read(stream)) {
      benchmark::DoNotOptimize(record);
      Release(record);
      ++records;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(records));
}

template <GrelmEntry* (*Read)(FILE*)>
void entries(benchmark::State& state) {
  read_all<GrelmEntry, Read, grelm_entry_free>(state,
                                               stream_for("entries", entry_lines, 1000000));
}

template <GrelmEntryGroup* (*Read)(FILE*)>
void groups(benchmark::State& state) {
  read_all<GrelmEntryGroup, Read, grelm_entry_free_group>(
      state, stream_for("groups", group_lines, 300000));
}

template <GrelmEntry* (*Read)(FILE*)>
void long_line(benchmark::State& state) {
  auto bytes = static_cast<size_t>(state.range(0));
  FILE* stream = stream_for("long" + std::to_string(bytes), long_entry_line, bytes);
  for (auto _ : state) {
    rewind(stream);
    GrelmEntry* entry = Read(stream);
    benchmark::DoNotOptimize(entry);
    grelm_entry_free(entry);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Puts the group file of `lines` lines of `shape` in place, unless it
// already is; files are made once each, whichever variant asks first.
bool install_lookup_file(size_t lines, NameShape shape = NameShape::kRareFirstByte) {
  static std::pair<size_t, NameShape> installed{0, NameShape::kRareFirstByte};
  static std::map<std::pair<size_t, NameShape>, std::string> files;
  const std::pair<size_t, NameShape> key{lines, shape};
  if (installed == key) return true;
  std::string& file = files[key];
  if (file.empty()) file = shaped_group_file(shape, lines);
  if (!install_group_file(file)) return false;
  installed = key;
  return true;
}

// For scale: what the memory system alone does with as many bytes, one
// memcpy() between buffers made beforehand.
void copy_only(benchmark::State& state) {
  auto bytes = static_cast<size_t>(state.range(0));
  std::string from(bytes, 'v'), to(bytes, '\0');
  for (auto _ : state) {
    memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The lookups of kLookupUser in the file of state.range(0) lines.
template <char** (*Lookup)(const char*)>
void lookup(benchmark::State& state) {
  if (!install_lookup_file(static_cast<size_t>(state.range(0)))) {
    state.SkipWithError("cannot write the group file");
    return;
  }
  for (auto _ : state) {
    char** answer = Lookup(kLookupUser);
    if (answer == nullptr) {
      state.SkipWithError("the user was not found");
      return;
    }
    g_strfreev(answer);
  }
}

// The copy limit over the same file.
void lookup_copy_limit(benchmark::State& state) {
  if (!install_lookup_file(static_cast<size_t>(state.range(0)))) {
    state.SkipWithError("cannot write the group file");
    return;
  }
  std::unique_ptr<char[]> buffer(new char[kCopyLimitRead]);
  for (auto _ : state) {
    if (copy_limit(buffer.get(), kCopyLimitRead) == 0) {
      state.SkipWithError("nothing read");
      return;
    }
    benchmark::DoNotOptimize(buffer.get());
  }
}

BENCHMARK(entries<grelm_entry_get>)->Name("entries/library")->Unit(benchmark::kMillisecond);
BENCHMARK(entries<naive_entry>)->Name("entries/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(entries<floor_entry>)->Name("entries/floor")->Unit(benchmark::kMillisecond);

BENCHMARK(groups<grelm_entry_get_group>)->Name("groups/library")->Unit(benchmark::kMillisecond);
BENCHMARK(groups<naive_group>)->Name("groups/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(groups<floor_group_strsplit>)->Name("groups/floor")->Unit(benchmark::kMillisecond);

constexpr int64_t kLookupSizes[] = {40, 400, 2000, 20000, 100000, 1000000};
void lookup_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t lines : kLookupSizes) b->Arg(lines);
  b->Unit(benchmark::kMicrosecond);
}
void long_line_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t bytes : {1 << 10, 1 << 20, 64 << 20}) b->Arg(bytes);
  b->Unit(benchmark::kMicrosecond);
}

// Each shape of user name, at the sizes that the targets name, as
// lookup_shape/shape:N/lines:L. The library and what it is held against
// (the floor for the small file; for the large ones the copy limit, one
// compare a byte, and the filter's loop with two compares and with three)
// take turns within every iteration, each timed on its own, and the
// counters give each one's median time per call in microseconds: on a
// shared machine whose speed drifts over seconds, ratios of turns taken
// side by side hold still where those of separate runs do not.
void lookup_shape(benchmark::State& state) {
  NameShape shape = kNameShapes[state.range(0)];
  if (!install_lookup_file(static_cast<size_t>(state.range(1)), shape)) {
    state.SkipWithError("cannot write the group file");
    return;
  }
  std::unique_ptr<char[]> buffer(new char[kCopyLimitRead]);
  const char* user = shape_user(shape);
  // Each turn returns false when it failed.
  auto answer = [&](char** (*lookup)(const char*)) {
    char** groups = lookup(user);
    g_strfreev(groups);
    return groups != nullptr;
  };
  auto read_with = [&](size_t (*read_file)(char*, size_t)) {
    return read_file(buffer.get(), kCopyLimitRead) > 0;
  };
  struct Turn {
    const char* counter;
    std::function<bool()> run;
    std::vector<double> us;
  };
  std::vector<Turn> turns = {{"library_us", [&] { return answer(grelm_entry_get_groups); }, {}}};
  if (state.range(1) <= 40) {
    turns.push_back({"floor_us", [&] { return answer(floor_lookup); }, {}});
    turns.push_back({"syscalls_us", [&] { return read_with(system_calls_floor); }, {}});
  } else {
    turns.push_back({"copy_limit_us", [&] { return read_with(copy_limit); }, {}});
    turns.push_back({"one_compare_us", [&] { return read_with(one_compare_limit); }, {}});
#if defined(__x86_64__)
    if (can_run_filter_limits()) {
      turns.push_back({"two_compares_us", [&] { return read_with(two_compare_limit); }, {}});
      turns.push_back({"three_compares_us", [&] { return read_with(three_compare_limit); }, {}});
    }
#endif
  }
  size_t first = 0;
  for (auto _ : state) {
    // Who goes first moves round, so that none always follows the same one.
    for (size_t i = 0; i < turns.size(); ++i) {
      Turn& turn = turns[(first + i) % turns.size()];
      auto start = std::chrono::steady_clock::now();
      bool ok = turn.run();
      turn.us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
      if (!ok) {
        state.SkipWithError("a lookup or read failed");
        return;
      }
    }
    first = (first + 1) % turns.size();
  }
  for (Turn& turn : turns) {
    std::nth_element(turn.us.begin(), turn.us.begin() + turn.us.size() / 2, turn.us.end());
    state.counters[turn.counter] = turn.us[turn.us.size() / 2];
  }
}
BENCHMARK(lookup_shape)
    ->Name("lookup_shape")
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {40, 20000, 1000000}})
    ->ArgNames({"shape", "lines"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(lookup<grelm_entry_get_groups>)->Name("lookup/library")->Apply(lookup_sizes);
BENCHMARK(lookup<naive_lookup>)->Name("lookup/naive")->Apply(lookup_sizes);
BENCHMARK(lookup<floor_lookup>)->Name("lookup/floor")->Apply(lookup_sizes);
BENCHMARK(lookup_copy_limit)->Name("lookup/copy_limit")->Apply(lookup_sizes);

BENCHMARK(long_line<grelm_entry_get>)->Name("long_line/library")->Apply(long_line_sizes);
BENCHMARK(long_line<naive_entry>)->Name("long_line/naive")->Apply(long_line_sizes);
BENCHMARK(copy_only)->Name("long_line/memcpy")->Apply(long_line_sizes);

}  // namespace
}  // namespace grelm_bench

int main(int argc, char** argv) {
  // The lookup reads its fixed path; give this process a private one.
  std::string failure = grelm_bench::use_private_group_directory();
  if (!failure.empty()) {
    fprintf(stderr, "no private /etc/apache2 (%s): lookup benchmarks will fail\n",
            failure.c_str());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
