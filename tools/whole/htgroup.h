// SPDX-License-Identifier: Apache-2.0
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
// included, and stops reading the file at a longer one. What it measures
// is the line as joined: each joining backslash, with the carriage return
// and line feed after it, left out.
inline constexpr size_t kHtgroupLongestLine = size_t{16} << 20;

// Measures the joined lines of a file given a byte at a time, in memory
// that does not grow with them. Where the server joins again at a
// backslash that an earlier join left at the end (two backslashes and a
// line feed, then a line of only a line feed), this may count two lines,
// but it never joins lines that the server keeps apart: it may find a
// long line later than the server would, never one that is not.
class HtgroupLineMeter {
 public:
  void add(char c);
  // Ends the file: its last line, with no line feed, is measured too.
  void finish() { end_line(); }
  // The number of the physical line where the first joined line that is
  // longer than the server reads begins, or 0.
  size_t first_too_long() const { return too_long_; }

 private:
  void end_line();
  size_t line_ = 1;         // the physical line of the next byte
  size_t first_ = 1;        // where the joined line being measured began
  size_t length_ = 0;       // its bytes so far, as the server keeps them
  size_t backslashes_ = 0;  // at its end, or before a carriage return there
  bool carriage_return_ = false;  // at its end
  size_t too_long_ = 0;
};

// The number of the physical line of `file` where the first joined line
// that is longer begins, or 0.
size_t first_line_too_long(std::string_view file);

// The same groups as this format's lines; groups without members left out.
std::string as_group_file(const std::vector<HtgroupGroup>& groups);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_HTGROUP_H
