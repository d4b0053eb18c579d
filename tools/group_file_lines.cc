/*
 * Passes the lines of a group file, and the pieces of a line's member list, to callbacks one at a
 * time; the membership test runs on the same member walk.
 */
#include "group_file_lines.h"

#include <cstring>

#include "group_file.h"

namespace grelm_tool {
namespace {

struct Walk {
  const std::function<void(size_t, const grelm::GroupLine&)>* each;
  // Carried from stretch to stretch, so numbers run on through the whole file, from 1.
  size_t number = 0;
};

bool walk_stretch(void* context, const char* data, size_t size) {
  auto* walk = static_cast<Walk*>(context);
  const char* end = data + size;
  for (const char* begin = data; begin < end;) {
    auto* lf = static_cast<const char*>(memchr(begin, grelm::kLineEnd, end - begin));
    // A last line without a line feed ends with the stretch; the step past it then ends the loop.
    const char* line_end = lf ? lf : end;
    (*walk->each)(++walk->number, grelm::group_line(begin, line_end));
    begin = line_end + 1;
  }
  return true;
}

}  // namespace

int for_each_line(const char* path,
                  const std::function<void(size_t, const grelm::GroupLine&)>& each) {
  Walk walk{&each};
  grelm::ReadOutcome outcome = grelm::read_group_file(path, walk_stretch, &walk);
  return outcome.status == grelm::ReadStatus::kFault ? outcome.error : 0;
}

void for_each_member(const grelm::GroupLine& line,
                     const std::function<void(std::string_view)>& each) {
  if (line.lists_members()) for_each_piece(line.members_begin(), line.end, each);
}

// The end is tested after the call, so "a,,b" gives "a", "" and "b", and an empty range one empty
// piece.
void for_each_piece(const char* begin, const char* end,
                    const std::function<void(std::string_view)>& each) {
  for (;;) {
    const char* piece_end = grelm::member_end(begin, end);
    each(std::string_view(begin, static_cast<size_t>(piece_end - begin)));
    if (piece_end == end) return;
    begin = piece_end + 1;
  }
}

bool lists(const grelm::GroupLine& line, std::string_view user) {
  // Otherwise an empty name would match an empty piece.
  if (!grelm::can_be_member(user.data(), user.size())) return false;
  bool found = false;
  for_each_member(line, [&](std::string_view member) { found = found || member == user; });
  return found;
}

}  // namespace grelm_tool
