// SPDX-License-Identifier: Apache-2.0
// The group file line by line, read by the library's own reader and cut
// into lines and members by the library's own rules (group_line.h), for
// the maintainers' command.
#ifndef GRELM_TOOLS_READ_GROUP_FILE_LINES_H
#define GRELM_TOOLS_READ_GROUP_FILE_LINES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/group_line.h"
#include "lookup/member_search/member_search.h"

namespace grelm_tool {

// Calls `each` with every line of the file at `path` and its number
// (from 1), empty lines included. Returns 0, or the errno of the fault
// that stopped the reading.
int for_each_line(const char* path,
                  const std::function<void(size_t number, const grelm::GroupLine&)>& each);

// A line with where it stands in the file, for an editor that copies the
// lines around it byte for byte.
struct PlacedLine {
  size_t number;    // from 1
  uint64_t offset;  // of its first byte
  grelm::GroupLine line;
  bool ends_in_line_feed;  // false only for a last line without one
};

// The same walk over the file open at `fd`, read from its start with
// pread(), so that the descriptor's own position does not matter.
int for_each_placed_line(int fd, const std::function<void(const PlacedLine&)>& each);

// The file open at `fd` a stretch of whole lines at a time, as the lookup
// reads it, for a walk that searches each stretch whole rather than line
// by line. `offset` is where the stretch starts in the file.
int for_each_stretch(
    int fd, const std::function<void(const char* data, size_t size, uint64_t offset)>& each);

// The number of line feeds in [begin, end).
size_t count_line_feeds(const char* begin, const char* end);

// The first line of [data, end), starting at or after `from` (itself the
// start of a line), that begins with `head`, or nullptr.
const char* find_line_start(const char* data, const char* from, const char* end,
                            std::string_view head);

// Calls `each` with every member of a line that lists members, in order,
// empty ones included.
void for_each_member(const grelm::GroupLine& line,
                     const std::function<void(std::string_view member)>& each);

// Calls `each` with every piece of [begin, end) cut where a member list is
// cut: what a stretch that is not a member list would list, if it were.
void for_each_piece(const char* begin, const char* end,
                    const std::function<void(std::string_view piece)>& each);

// Whether `line` lists `user`, as the lookup decides it.
bool lists(const grelm::GroupLine& line, std::string_view user);

// The same through the lookup's own member search, for one user over many
// lines: `filter` carries what the search learns from one line to the next.
bool lists(const grelm::GroupLine& line, std::string_view user, grelm::MemberFilter* filter);

// Line numbers for a message: "1, 2, 4".
std::string line_list(const std::vector<size_t>& lines);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_READ_GROUP_FILE_LINES_H
