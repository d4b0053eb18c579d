// SPDX-License-Identifier: Apache-2.0
// Where each name is listed, held compactly for every name of a large
// file: how many lines list it and the first of them inline, the rest
// (as many as the caller keeps) apart, since few names have many.
#ifndef GRELM_TOOLS_READ_LINE_COUNTS_H
#define GRELM_TOOLS_READ_LINE_COUNTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lookup/group_line.h"
#include "read/name_table.h"

namespace grelm_tool {

class LineCounts {
 public:
  // Keeps the numbers of the first `kept` lines of each name.
  explicit LineCounts(size_t kept = SIZE_MAX) : kept_(kept) {}

  // Line `line` lists `name`; lines come in increasing order, and the
  // same line again counts once. Returns the name's number.
  size_t add(std::string_view name, size_t line) {
    bool added;
    size_t id = names_.intern(name, &added);
    if (added) seen_.push_back({});
    Seen& seen = seen_[id];
    if (seen.count > 0 && seen.last == line) return id;
    if (seen.count < kInline) {
      seen.lines[seen.count] = line;
    } else if (seen.count < kept_) {
      more_[id].push_back(line);
    }
    ++seen.count;
    seen.last = line;
    return id;
  }

  size_t find(std::string_view name) const { return names_.find(name); }
  size_t count(size_t id) const { return seen_[id].count; }
  size_t size() const { return seen_.size(); }
  std::string_view name(size_t id) const { return names_.name(id); }

  // The kept line numbers, in order.
  std::vector<size_t> lines(size_t id) const {
    const Seen& seen = seen_[id];
    std::vector<size_t> lines(seen.lines, seen.lines + std::min(seen.count, kInline));
    if (auto more = more_.find(id); more != more_.end()) {
      lines.insert(lines.end(), more->second.begin(), more->second.end());
    }
    return lines;
  }

 private:
  static constexpr size_t kInline = grelm::kMaxGroups;
  struct Seen {
    size_t count = 0;
    size_t last = 0;
    size_t lines[kInline];
  };
  size_t kept_;
  NameTable names_;
  std::vector<Seen> seen_;
  std::unordered_map<size_t, std::vector<size_t>> more_;  // past the inline ones
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_READ_LINE_COUNTS_H
