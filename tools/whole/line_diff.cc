// SPDX-License-Identifier: Apache-2.0
#include "whole/line_diff.h"

#include <algorithm>
#include <string>

#include "text/unified_diff.h"

namespace grelm_tool {
namespace {

// Builds and prints a line diff in two stages joined by a list of steps. ends_kept matches the
// equal lines at the start and the end of both versions and makes everything between them drops,
// then inserts, without looking for matches inside. write_line_diff groups the changes of such a
// list into hunks with kept lines around them, and takes each line's text from the old or the new
// version by the step's index.
void put_line(char mark, const TextLine& line, FILE* out) {
  write_diff_line(out, mark, line.text, line.ends_in_line_feed);
}

}  // namespace

std::vector<DiffStep> ends_kept(const std::vector<TextLine>& old_lines,
                                const std::vector<TextLine>& new_lines) {
  size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) {
    ++head;
  }
  // Bounded by what the head left, so that no line is matched twice: old lines a, a against a
  // single new a give head 1, tail 0 and one drop.
  size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
    ++tail;
  }
  std::vector<DiffStep> steps;
  for (size_t i = 0; i < head; ++i) steps.push_back({DiffStep::Kind::kKeep, i, i});
  for (size_t i = head; i < old_lines.size() - tail; ++i) {
    steps.push_back({DiffStep::Kind::kDrop, i, 0});
  }
  for (size_t i = head; i < new_lines.size() - tail; ++i) {
    steps.push_back({DiffStep::Kind::kInsert, 0, i});
  }
  // Counts down so that the shared ending comes out in file order.
  for (size_t i = tail; i > 0; --i) {
    steps.push_back({DiffStep::Kind::kKeep, old_lines.size() - i, new_lines.size() - i});
  }
  return steps;
}

void write_line_diff(const std::vector<TextLine>& old_lines, const std::vector<TextLine>& new_lines,
                     const std::vector<DiffStep>& steps, const char* old_name, const char* new_name,
                     FILE* out) {
  std::vector<size_t> changed;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind != DiffStep::Kind::kKeep) changed.push_back(i);
  }
  if (changed.empty()) return;
  write_diff_names(out, old_name, new_name);
  for (size_t c = 0; c < changed.size();) {
    // A hunk runs on while the next change is within two contexts.
    size_t last = c;
    // Changes 2 * kDiffContext + 1 steps apart have 2 * kDiffContext kept steps between them, so
    // their contexts meet without overlapping and one hunk holds both.
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kDiffContext + 1) {
      ++last;
    }
    size_t from = changed[c] > kDiffContext ? changed[c] - kDiffContext : 0;
    size_t to = std::min(steps.size(), changed[last] + kDiffContext + 1);
    // Where the hunk starts on each side: the lines before it.
    size_t old_first = 0, new_first = 0;
    // A drop advances only the old side, an insert only the new, a keep both.
    for (size_t i = 0; i < from; ++i) {
      old_first += steps[i].kind != DiffStep::Kind::kInsert;
      new_first += steps[i].kind != DiffStep::Kind::kDrop;
    }
    size_t old_count = 0, new_count = 0;
    for (size_t i = from; i < to; ++i) {
      old_count += steps[i].kind != DiffStep::Kind::kInsert;
      new_count += steps[i].kind != DiffStep::Kind::kDrop;
    }
    write_hunk_header(out, old_first + 1, old_count, new_first + 1, new_count);
    for (size_t i = from; i < to; ++i) {
      const DiffStep& step = steps[i];
      switch (step.kind) {
        case DiffStep::Kind::kKeep:
          put_line(' ', old_lines[step.old_line], out);
          break;
        case DiffStep::Kind::kDrop:
          put_line('-', old_lines[step.old_line], out);
          break;
        case DiffStep::Kind::kInsert:
          put_line('+', new_lines[step.new_line], out);
          break;
      }
    }
    c = last + 1;
  }
}

}  // namespace grelm_tool
