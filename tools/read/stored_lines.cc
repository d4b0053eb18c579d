/*
 * Keeps the lines' bytes end to end in one string and cuts each GroupLine anew from them on every
 * walk.
 */
#include "read/stored_lines.h"

namespace grelm_tool {

int StoredLines::read(const char* path) {
  bytes_.clear();
  lines_.clear();
  return for_each_line(path, [&](size_t, const grelm::GroupLine& line) {
    size_t begin = bytes_.size();
    bytes_.append(line.begin, line.end);
    // Offsets, not pointers, as a later append may move the bytes.
    lines_.emplace_back(begin, bytes_.size());
  });
}

void StoredLines::for_each(const LineVisitor& each) const {
  const char* data = bytes_.data();
  size_t number = 0;
  for (const auto& [begin, end] : lines_) {
    each(++number, grelm::group_line(data + begin, data + end));
  }
}

}  // namespace grelm_tool
