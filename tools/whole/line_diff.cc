#include "whole/line_diff.h"

#include <algorithm>
#include <string>

namespace grelm_tool {
namespace {

constexpr size_t kContext = 3;

std::string range(size_t first, size_t count) {
  // A hunk that holds no line of a side is placed after the line before it.
  size_t start = count == 0 ? first : first + 1;
  if (count == 1) return std::to_string(start);
  return std::to_string(start) + "," + std::to_string(count);
}

void put_line(char mark, const TextLine& line, FILE* out) {
  fputc(mark, out);
  fwrite(line.text.data(), 1, line.text.size(), out);
  fputs(line.ends_in_line_feed ? "\n" : "\n\\ No newline at end of file\n", out);
}

}  // namespace

std::vector<DiffStep> ends_kept(const std::vector<TextLine>& old_lines,
                                const std::vector<TextLine>& new_lines) {
  size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) {
    ++head;
  }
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
  fprintf(out, "--- %s\n+++ %s\n", old_name, new_name);
  for (size_t c = 0; c < changed.size();) {
    // A hunk runs on while the next change is within two contexts.
    size_t last = c;
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext + 1) {
      ++last;
    }
    size_t from = changed[c] > kContext ? changed[c] - kContext : 0;
    size_t to = std::min(steps.size(), changed[last] + kContext + 1);
    // Where the hunk starts on each side: the lines before it.
    size_t old_first = 0, new_first = 0;
    for (size_t i = 0; i < from; ++i) {
      old_first += steps[i].kind != DiffStep::Kind::kInsert;
      new_first += steps[i].kind != DiffStep::Kind::kDrop;
    }
    size_t old_count = 0, new_count = 0;
    for (size_t i = from; i < to; ++i) {
      old_count += steps[i].kind != DiffStep::Kind::kInsert;
      new_count += steps[i].kind != DiffStep::Kind::kDrop;
    }
    fprintf(out, "@@ -%s +%s @@\n", range(old_first, old_count).c_str(),
            range(new_first, new_count).c_str());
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
