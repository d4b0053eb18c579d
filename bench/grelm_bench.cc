// The library side by side with the naive way and the floor, in one run.
// Names are WORKLOAD/VARIANT[/SIZE] so that scripts/bench can pair them up.
// How glibc treats the large buffers of the lookups and long lines (fresh
// pages from mmap() at every call, or heap memory reused) is set from
// outside, by scripts/bench, through glibc's MALLOC_* variables.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <iterator>
#include <memory>
#include <utility>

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

// The lookups of `shape`'s user in its file of `lines` lines.
template <char** (*Lookup)(const char*)>
void time_lookup(benchmark::State& state, size_t lines, NameShape shape) {
  if (!install_lookup_file(lines, shape)) {
    state.SkipWithError("cannot write the group file");
    return;
  }
  for (auto _ : state) {
    char** answer = Lookup(shape_user(shape));
    if (answer == nullptr) {
      state.SkipWithError("the user was not found");
      return;
    }
    g_strfreev(answer);
  }
}
template <char** (*Lookup)(const char*)>
void lookup(benchmark::State& state) {
  time_lookup<Lookup>(state, static_cast<size_t>(state.range(0)), NameShape::kRareFirstByte);
}

// The copy limit over the same file.
void time_copy_limit(benchmark::State& state, size_t lines, NameShape shape) {
  if (!install_lookup_file(lines, shape)) {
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
void lookup_copy_limit(benchmark::State& state) {
  time_copy_limit(state, static_cast<size_t>(state.range(0)), NameShape::kRareFirstByte);
}

// Each shape of user name, at the sizes that the targets name: the
// library, the copy limit and the floor, as lookup_shape/VARIANT/SHAPE/LINES.
template <char** (*Lookup)(const char*)>
void lookup_shape(benchmark::State& state) {
  time_lookup<Lookup>(state, static_cast<size_t>(state.range(1)), kNameShapes[state.range(0)]);
}
void shape_copy_limit(benchmark::State& state) {
  time_copy_limit(state, static_cast<size_t>(state.range(1)), kNameShapes[state.range(0)]);
}
void shape_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t shape = 0; shape < int64_t{std::size(kNameShapes)}; ++shape) {
    for (int64_t lines : {40, 20000, 1000000}) b->Args({shape, lines});
  }
  b->ArgNames({"shape", "lines"});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(lookup_shape<grelm_entry_get_groups>)->Name("lookup_shape/library")->Apply(shape_sizes);
BENCHMARK(lookup_shape<floor_lookup>)->Name("lookup_shape/floor")->Apply(shape_sizes);
BENCHMARK(shape_copy_limit)->Name("lookup_shape/copy_limit")->Apply(shape_sizes);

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
