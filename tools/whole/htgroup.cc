// SPDX-License-Identifier: Apache-2.0
#include "whole/htgroup.h"

#include <algorithm>
#include <map>

namespace grelm_tool {
namespace {

// The server's test for white space, in the C locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word of `rest`, as the server's configuration reader takes it:
// blanks skipped, a quoted word up to its closing quote with a backslash
// before that quote or another backslash dropped, any other word up to a
// blank with a backslash before a backslash dropped.
std::string next_word(std::string_view* rest) {
  std::string_view s = *rest;
  size_t at = 0;
  while (at < s.size() && is_space(s[at])) ++at;
  char quote = at < s.size() && (s[at] == '"' || s[at] == '\'') ? s[at] : '\0';
  size_t start = quote ? at + 1 : at;
  size_t end = start;
  if (quote) {
    while (end < s.size() && s[end] != quote) {
      end += s[end] == '\\' && end + 1 < s.size() && (s[end + 1] == quote || s[end + 1] == '\\')
                 ? 2
                 : 1;
    }
  } else {
    while (end < s.size() && !is_space(s[end])) ++end;
  }
  std::string word;
  for (size_t i = start; i < end; ++i) {
    if (s[i] == '\\' && i + 1 < end && (s[i + 1] == '\\' || (quote && s[i + 1] == quote))) ++i;
    word += s[i];
  }
  at = end < s.size() && quote && s[end] == quote ? end + 1 : end;
  while (at < s.size() && is_space(s[at])) ++at;
  *rest = s.substr(at);
  return word;
}

// The logical lines, as the server joins them: where a line feed (after
// a carriage return or not) follows a backslash, in what has been joined
// so far, that backslash and line feed go and the next line joins; the
// line is then trimmed of white space at both ends.
struct LogicalLine {
  size_t number;  // of its first physical line
  std::string text;
  size_t bytes;   // as the server held it before the trimming
};

std::string trimmed_space(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<LogicalLine> logical_lines(std::string_view file) {
  std::vector<LogicalLine> out;
  size_t number = 0;
  std::string joined;
  bool joining = false;
  size_t first = 0;
  for (size_t at = 0; at < file.size();) {
    size_t lf = file.find('\n', at);
    std::string_view line = file.substr(at, lf == std::string_view::npos ? lf : lf - at);
    at = lf == std::string_view::npos ? file.size() : lf + 1;
    if (!joining) first = number + 1;
    ++number;
    joined += line;
    size_t end = joined.size();
    if (end > 0 && joined[end - 1] == '\r') --end;
    if (lf != std::string_view::npos && end > 0 && joined[end - 1] == '\\') {
      joined.resize(end - 1);
      joining = true;
      continue;
    }
    size_t bytes = joined.size() + (lf != std::string_view::npos ? 1 : 0);
    out.push_back({first, trimmed_space(joined), bytes});
    joined.clear();
    joining = false;
  }
  // A joining backslash on the last line: the text joined so far is a line.
  if (joining) out.push_back({first, trimmed_space(joined), joined.size()});
  return out;
}

}  // namespace

std::vector<HtgroupGroup> read_htgroup(std::string_view file) {
  std::vector<HtgroupGroup> groups;
  std::map<std::string, size_t, std::less<>> index;
  for (const LogicalLine& line : logical_lines(file)) {
    if (line.text.empty() || line.text.front() == '#') continue;
    std::string_view text = line.text;
    size_t colon = std::min(text.find(':'), text.size());
    // The name is trimmed of white space at its end, as the server trims it.
    std::string name = trimmed_space(text.substr(0, colon));
    // The name ends at the first colon, and every colon after it is skipped.
    while (colon < text.size() && text[colon] == ':') ++colon;
    std::string_view rest = text.substr(colon);
    auto [at, fresh] = index.try_emplace(name, groups.size());
    if (fresh) groups.push_back({name, line.number, {}});
    HtgroupGroup& group = groups[at->second];
    while (!rest.empty()) {
      std::string word = next_word(&rest);
      // An empty word ("") matches no user that logs in.
      if (word.empty()) continue;
      if (std::find(group.members.begin(), group.members.end(), word) == group.members.end()) {
        group.members.push_back(std::move(word));
      }
    }
  }
  return groups;
}

void HtgroupLineMeter::add(char c) {
  ++length_;
  if (c == '\\') {
    backslashes_ = carriage_return_ ? 1 : backslashes_ + 1;
    carriage_return_ = false;
  } else if (c == '\r') {
    if (carriage_return_) backslashes_ = 0;
    carriage_return_ = true;
  } else if (c == '\n') {
    ++line_;
    if (backslashes_ == 0) {
      end_line();
      return;
    }
    // Joined: the server writes the next line over the backslash.
    length_ -= 2 + (carriage_return_ ? 1 : 0);
    --backslashes_;
    carriage_return_ = false;
  } else {
    backslashes_ = 0;
    carriage_return_ = false;
  }
}

void HtgroupLineMeter::end_line() {
  if (too_long_ == 0 && length_ > kHtgroupLongestLine) too_long_ = first_;
  length_ = 0;
  backslashes_ = 0;
  carriage_return_ = false;
  first_ = line_;
}

size_t first_line_too_long(std::string_view file) {
  for (const LogicalLine& line : logical_lines(file)) {
    if (line.bytes > kHtgroupLongestLine) return line.number;
  }
  return 0;
}

std::string as_group_file(const std::vector<HtgroupGroup>& groups) {
  std::string out;
  for (const HtgroupGroup& group : groups) {
    if (group.members.empty()) continue;
    out += group.name + ":";
    for (size_t i = 0; i < group.members.size(); ++i) {
      out += (i == 0 ? "" : ",") + group.members[i];
    }
    out += "\n";
  }
  return out;
}

}  // namespace grelm_tool
