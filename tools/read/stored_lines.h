// The group file read once and kept, for a command that walks its lines
// many times (once per group and per name it asks about) and must answer
// from one version of the file.
#ifndef GRELM_TOOLS_READ_STORED_LINES_H
#define GRELM_TOOLS_READ_STORED_LINES_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "read/group_file_lines.h"

namespace grelm_tool {

using LineVisitor = std::function<void(size_t number, const grelm::GroupLine&)>;

class StoredLines {
 public:
  // Reads the file at `path` by for_each_line(). Returns 0, or the errno
  // of the fault that stopped the reading.
  int read(const char* path);

  // Calls `each` with every line and its number (from 1), as
  // for_each_line() would have.
  void for_each(const LineVisitor& each) const;

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> lines_;  // [begin, end) in bytes_
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_READ_STORED_LINES_H
