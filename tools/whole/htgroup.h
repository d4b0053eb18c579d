// A group file in the other common format, as the Apache web server's
// group file module reads it: a line per group, "group: user user ...",
// members separated by blanks, a word in double or single quotes taken
// whole, a backslash before a line feed joining the next line, a line that
// starts with "#" a comment; the same group on several lines has all of
// their members. `grelm-entry import --from-htgroup` writes it in this
// format: a line per group, in the order of its first line, each member
// once.
#ifndef GRELM_TOOLS_WHOLE_HTGROUP_H
#define GRELM_TOOLS_WHOLE_HTGROUP_H

#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

struct HtgroupGroup {
  std::string name;
  size_t line;  // its first line in the file, from 1
  std::vector<std::string> members;
};

// The groups of `file`, in the order of their first line, with the
// members of all their lines, each once, in order. A line with no colon
// is a group without members, as the web server reads it.
std::vector<HtgroupGroup> read_htgroup(std::string_view file);

// The server reads a line of at most this many bytes, its line feed
// included, and stops reading the file at a longer one.
inline constexpr size_t kHtgroupLongestLine = 8191;

// The number of the first line of `file` that is longer, or 0.
size_t first_line_too_long(std::string_view file);

// The same groups as this format's lines; groups without members left out.
std::string as_group_file(const std::vector<HtgroupGroup>& groups);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_HTGROUP_H
