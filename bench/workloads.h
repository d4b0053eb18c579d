// Files the benchmarks read, generated afresh on each run (none is kept).
#ifndef GRELM_BENCH_WORKLOADS_H
#define GRELM_BENCH_WORKLOADS_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace grelm_bench {

// 1,000,000 entry lines of about 50 bytes; every third has a third field.
std::string entry_lines(size_t lines);
// Group lines of eight members each.
std::string group_lines(size_t lines);
// A group file whose last line, and only that, lists kLookupUser.
std::string group_file(size_t lines);
inline constexpr char kLookupUser[] = "webmaster";
// One entry line holding `bytes` bytes in its value.
std::string long_entry_line(size_t bytes);

// An unlinked temporary file holding `text`, positioned at its start.
FILE* temporary_stream(const std::string& text);

// Makes /etc/apache2 a private tmpfs for this process (root, or a user
// namespace) and writes group files there. Returns "" or what failed.
std::string use_private_group_directory();
bool install_group_file(const std::string& contents);

}  // namespace grelm_bench

#endif  // GRELM_BENCH_WORKLOADS_H
