// SPDX-License-Identifier: Apache-2.0
// Lines of the group file that seem to list a user and do not: what the
// person asking about one user needs to hear, without running `check`.
#ifndef GRELM_TOOLS_CHECK_NEAR_MISSES_H
#define GRELM_TOOLS_CHECK_NEAR_MISSES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/group_line.h"

namespace grelm_tool {

struct NearMiss {
  size_t line;
  std::string text;  // why the line does not give the user its group
};

// The hints for one user, worked out a line at a time, in line order, so
// that one walk over the file can serve many users.
class NearMissHints {
 public:
  explicit NearMissHints(std::string_view user) : user_(user) {}
  void line(size_t number, const grelm::GroupLine& line);
  std::vector<NearMiss> take() { return std::move(hints_); }

 private:
  void hint(size_t number, std::string text) { hints_.push_back({number, std::move(text)}); }
  void members(size_t number, const grelm::GroupLine& line);

  std::string_view user_;
  size_t listing_lines_ = 0;
  std::vector<NearMiss> hints_;
};

// The lines of the file at `path` that hold `user` the way a reader would
// take for a listing but that the lookup does not count, in line order, at
// most one per line: a member that differs from the name by blanks, the
// line's carriage return, letter case or a colon; a line that is not a
// group line; a listing line past the last one that counts. Empty when
// the file cannot be read or no line comes near.
std::vector<NearMiss> near_misses(const char* path, std::string_view user);

// The hint as a diagnostic: "PATH:LINE: note: TEXT", with the path
// escaped, or with `json` the object of print_json_diagnostic().
void print_near_miss(FILE* out, std::string_view file, const NearMiss& miss, bool json);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_NEAR_MISSES_H
