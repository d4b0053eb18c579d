// SPDX-License-Identifier: Apache-2.0
#include "whole/minimal_diff.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace grelm_tool {
namespace {

// The search, in linear space: each stretch is split at the middle of a
// shortest edit path, and each half searched the same way.
class Search {
 public:
  Search(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
      : a_(a), b_(b), forward_(2 * (a.size() + b.size()) + 3), backward_(forward_.size()) {
    // Enough for any file that an administrator edits, and a bound on
    // the time a diff of two unrelated large files can take.
    budget_ = 4 * (a.size() + b.size()) + 50'000'000;
  }

  // Pairs (index in a, index in b) of kept elements, in order.
  std::vector<std::pair<size_t, size_t>> run() {
    split(0, a_.size(), 0, b_.size());
    return std::move(kept_);
  }

 private:
  struct Snake {
    int64_t x, y, u, v;  // the middle run of equal elements, from (x,y) to (u,v)
    int64_t d;           // the length of the shortest edit path
  };

  void split(size_t a0, size_t a1, size_t b0, size_t b1) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) kept_.push_back({a0++, b0++});
    size_t tail = 0;
    while (a1 - tail > a0 && b1 - tail > b0 && a_[a1 - tail - 1] == b_[b1 - tail - 1]) ++tail;
    a1 -= tail;
    b1 -= tail;
    if (a0 < a1 && b0 < b1) {
      Snake snake;
      if (!middle_snake(a0, a1, b0, b1, &snake)) {
        // Over the budget: this stretch is shown as changed whole.
      } else if (snake.d <= 1) {
        // One element more on one side: the rest is kept.
        size_t i = a0, j = b0;
        while (i < a1 && j < b1) {
          if (a_[i] == b_[j]) {
            kept_.push_back({i++, j++});
          } else if (a1 - a0 > b1 - b0) {
            ++i;
          } else {
            ++j;
          }
        }
      } else {
        split(a0, a0 + snake.x, b0, b0 + snake.y);
        for (int64_t k = 0; k < snake.u - snake.x; ++k) {
          kept_.push_back({a0 + snake.x + k, b0 + snake.y + k});
        }
        split(a0 + snake.u, a1, b0 + snake.v, b1);
      }
    }
    for (size_t k = tail; k > 0; --k) kept_.push_back({a1 + tail - k, b1 + tail - k});
  }

  // Finds the middle snake of a[a0,a1) and b[b0,b1), both not empty, in
  // coordinates from (a0, b0). False where the budget ran out.
  bool middle_snake(size_t a0, size_t a1, size_t b0, size_t b1, Snake* snake) {
    const int64_t n = a1 - a0, m = b1 - b0, delta = n - m;
    const bool odd = (delta & 1) != 0;
    const int64_t offset = n + m + 1;
    const auto A = [&](int64_t i) { return a_[a0 + i]; };
    const auto B = [&](int64_t j) { return b_[b0 + j]; };
    forward_[offset + 1] = 0;
    backward_[offset + 1] = 0;
    for (int64_t d = 0; d <= (n + m + 1) / 2; ++d) {
      if (budget_ < static_cast<uint64_t>(4 * d + 2)) return false;
      budget_ -= 4 * d + 2;
      for (int64_t k = -d; k <= d; k += 2) {
        int64_t x = (k == -d || (k != d && forward_[offset + k - 1] < forward_[offset + k + 1]))
                        ? forward_[offset + k + 1]
                        : forward_[offset + k - 1] + 1;
        int64_t y = x - k, x0 = x, y0 = y;
        while (x < n && y < m && A(x) == B(y)) ++x, ++y;
        forward_[offset + k] = x;
        int64_t back_k = delta - k;
        if (odd && back_k >= -(d - 1) && back_k <= d - 1 && x + backward_[offset + back_k] >= n) {
          *snake = {x0, y0, x, y, 2 * d - 1};
          return true;
        }
      }
      for (int64_t k = -d; k <= d; k += 2) {
        int64_t x = (k == -d || (k != d && backward_[offset + k - 1] < backward_[offset + k + 1]))
                        ? backward_[offset + k + 1]
                        : backward_[offset + k - 1] + 1;
        int64_t y = x - k, x0 = x, y0 = y;
        while (x < n && y < m && A(n - 1 - x) == B(m - 1 - y)) ++x, ++y;
        backward_[offset + k] = x;
        int64_t fore_k = delta - k;
        if (!odd && fore_k >= -d && fore_k <= d && x + forward_[offset + fore_k] >= n) {
          *snake = {n - x, m - y, n - x0, m - y0, 2 * d};
          return true;
        }
      }
    }
    return false;
  }

  const std::vector<uint32_t>& a_;
  const std::vector<uint32_t>& b_;
  std::vector<int64_t> forward_, backward_;
  std::vector<std::pair<size_t, size_t>> kept_;
  uint64_t budget_;
};

}  // namespace

std::vector<DiffStep> minimal_steps(const std::vector<TextLine>& old_lines,
                                    const std::vector<TextLine>& new_lines) {
  // Each distinct line as a number, and how often each side holds it.
  struct Seen {
    uint32_t id;
    size_t in_old = 0, in_new = 0;
  };
  std::unordered_map<std::string_view, Seen> seen[2];  // by whether it ends in a line feed
  std::vector<Seen*> old_seen, new_seen;
  old_seen.reserve(old_lines.size());
  new_seen.reserve(new_lines.size());
  uint32_t next_id = 0;
  auto note = [&](const TextLine& line) {
    auto [entry, fresh] = seen[line.ends_in_line_feed].try_emplace(line.text, Seen{next_id});
    if (fresh) ++next_id;
    return &entry->second;
  };
  for (const TextLine& line : old_lines) (old_seen.emplace_back(note(line)))->in_old++;
  for (const TextLine& line : new_lines) (new_seen.emplace_back(note(line)))->in_new++;
  // A line that one side lacks is changed on every path: only the rest
  // is searched.
  std::vector<uint32_t> a, b;
  std::vector<size_t> a_at, b_at;
  for (size_t i = 0; i < old_seen.size(); ++i) {
    if (old_seen[i]->in_new == 0) continue;
    a.push_back(old_seen[i]->id);
    a_at.push_back(i);
  }
  for (size_t j = 0; j < new_seen.size(); ++j) {
    if (new_seen[j]->in_old == 0) continue;
    b.push_back(new_seen[j]->id);
    b_at.push_back(j);
  }
  std::vector<std::pair<size_t, size_t>> kept = Search(a, b).run();
  std::vector<DiffStep> steps;
  steps.reserve(old_lines.size() + new_lines.size());
  size_t i = 0, j = 0;
  auto advance_to = [&](size_t old_end, size_t new_end) {
    for (; i < old_end; ++i) steps.push_back({DiffStep::Kind::kDrop, i, 0});
    for (; j < new_end; ++j) steps.push_back({DiffStep::Kind::kInsert, 0, j});
  };
  for (const auto& [x, y] : kept) {
    advance_to(a_at[x], b_at[y]);
    steps.push_back({DiffStep::Kind::kKeep, i++, j++});
  }
  advance_to(old_lines.size(), new_lines.size());
  return steps;
}

}  // namespace grelm_tool
