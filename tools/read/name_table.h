// SPDX-License-Identifier: Apache-2.0
// Names held once each, in one block of bytes, with a dense number for
// each: what a command that counts every user or group of a large file
// keeps per name, in place of a string and a tree node per name.
#ifndef GRELM_TOOLS_READ_NAME_TABLE_H
#define GRELM_TOOLS_READ_NAME_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

class NameTable {
 public:
  // The number of `name`, from 0 in the order first met; `added` (when
  // not null) says whether it was new.
  size_t intern(std::string_view name, bool* added = nullptr);

  // The number of `name`, or SIZE_MAX when it was never interned.
  size_t find(std::string_view name) const;

  std::string_view name(size_t id) const {
    return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  size_t size() const { return starts_.size() - 1; }

 private:
  size_t slot_of(std::string_view name) const;  // its slot, or the empty one it would take
  void grow();

  std::string bytes_;
  std::vector<size_t> starts_ = {0};  // name i is [starts_[i], starts_[i + 1])
  std::vector<size_t> slots_;         // id + 1, or 0 for an empty slot
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_READ_NAME_TABLE_H
