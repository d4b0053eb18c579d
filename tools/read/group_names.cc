// SPDX-License-Identifier: Apache-2.0
#include "read/group_names.h"

#include <string_view>
#include <unordered_set>

#include "read/group_file_lines.h"

namespace grelm_tool {
namespace {

// Collects distinct group names as for_each_placed_line() walks the file: the set decides whether
// a name is new, while the caller's vector keeps the first-seen order.
class NameList {
 public:
  explicit NameList(std::vector<std::string>* names) : names_(names) { names_->clear(); }
  void line(const grelm::GroupLine& line) {
    if (line.colon == nullptr) return;
    std::string name(line.name());
    // insert() copies `name`, so moving it into the vector afterwards leaves the set's entry
    // intact.
    if (seen_.insert(name).second) names_->push_back(std::move(name));
  }

 private:
  std::vector<std::string>* names_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

int group_names(int fd, std::vector<std::string>* names) {
  NameList list(names);
  return for_each_placed_line(fd, [&](const PlacedLine& placed) { list.line(placed.line); });
}

}  // namespace grelm_tool
