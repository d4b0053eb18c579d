// SPDX-License-Identifier: Apache-2.0
#include "text/closest.h"

#include <algorithm>

namespace grelm_tool {

size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table are all that the swap of two neighbours needs.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  // Reaching the first j bytes of `b` from nothing takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      // For "admisn" and "admins", the last two bytes cross at i = j = 6, so the cost is before[4]
      // + 1 = 1 instead of two replacements.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Afterwards `previous` holds the row just filled, and `row` a stale one to overwrite.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

std::vector<std::string> closest_names(std::string_view wanted,
                                       const std::vector<std::string>& names, size_t most) {
  std::vector<std::pair<size_t, size_t>> near;  // distance, index
  for (size_t i = 0; i < names.size(); ++i) {
    // Six bytes allow two edits; two bytes would allow none, hence the minimum of one. An exact
    // match is no suggestion and is skipped.
    size_t allowed = std::max<size_t>(1, std::max(wanted.size(), names[i].size()) / 3);
    size_t distance = edit_distance(wanted, names[i]);
    if (distance != 0 && distance <= allowed) near.emplace_back(distance, i);
  }
  // Stable, so that equally near names keep their given order.
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (const auto& [distance, i] : near) {
    if (out.size() == most || distance > near.front().first) break;
    out.push_back(names[i]);
  }
  return out;
}

}  // namespace grelm_tool
