// SPDX-License-Identifier: Apache-2.0
#include "read/name_table.h"

#include <functional>

namespace grelm_tool {

size_t NameTable::slot_of(std::string_view name) const {
  size_t mask = slots_.size() - 1;
  // The hash's bits mixed into the high ones, which pick the slot: the
  // low bits alone of names that differ in a digit or two cluster.
  uint64_t mixed = static_cast<uint64_t>(std::hash<std::string_view>()(name)) *
                   0x9e3779b97f4a7c15ull;
  for (size_t at = static_cast<size_t>(mixed >> 32) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == 0 || this->name(slots_[at] - 1) == name) return at;
  }
}

// Kept at most half full, so that a search ends soon at an empty slot.
void NameTable::grow() {
  std::vector<size_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (size_t id : old) {
    if (id != 0) slots_[slot_of(name(id - 1))] = id;
  }
}

size_t NameTable::intern(std::string_view name, bool* added) {
  if ((size() + 1) * 2 > slots_.size()) grow();
  size_t at = slot_of(name);
  bool fresh = slots_[at] == 0;
  if (added != nullptr) *added = fresh;
  if (!fresh) return slots_[at] - 1;
  bytes_.append(name);
  starts_.push_back(bytes_.size());
  slots_[at] = size();
  return size() - 1;
}

size_t NameTable::find(std::string_view name) const {
  if (slots_.empty()) return SIZE_MAX;
  size_t id = slots_[slot_of(name)];
  return id == 0 ? SIZE_MAX : id - 1;
}

}  // namespace grelm_tool
