// SPDX-License-Identifier: Apache-2.0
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
// A group file of `lines` lines of about `line_bytes` bytes each, of
// eight-byte members, whose last line alone lists kLookupUser.
std::string long_lines_group_file(size_t lines, size_t line_bytes);
// Group files for each shape of user name, with the name each one looks up.
// Every file lists its user on its last line (and, for kFewLines, on three
// more lines spread through it); the other members are chosen so that the
// shape is what the search meets on every line.
enum class NameShape {
  kRareFirstByte,   // group_file() and kLookupUser
  kSharedHead,      // user100000 among user + six random digits
  kSharedTail,      // backup_adm among login-like names ending in _adm
  kPrefixOfMany,    // user00001 among user + six digits, user00001N often
  kLongSharedHead,  // tens of bytes, all members sharing the first 25
  kFewLines,        // group_file(), its user listed on four lines
};
inline constexpr NameShape kNameShapes[] = {
    NameShape::kRareFirstByte, NameShape::kSharedHead,     NameShape::kSharedTail,
    NameShape::kPrefixOfMany,  NameShape::kLongSharedHead, NameShape::kFewLines};
const char* shape_name(NameShape shape);
const char* shape_user(NameShape shape);
std::string shaped_group_file(NameShape shape, size_t lines);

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
