// SPDX-License-Identifier: Apache-2.0
#include "check/checker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "access/reader_access.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "read/line_counts.h"
#include "text/blanks.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// What the lookup reads in a line that starts with "#".
std::string hash_line(const grelm::GroupLine& line) {
  std::string what = "a \"#\" line is not a comment here";
  if (line.colon == nullptr) return what + "; having no colon, it is ignored";
  what += ": it is read as group " + quoted(line.name());
  if (!line.lists_members()) return what + ", with an empty member list, which is ignored";
  constexpr size_t kShown = 3;
  std::vector<std::string_view> shown;
  size_t more = 0;
  for_each_member(line, [&](std::string_view member) {
    if (member.empty()) return;
    if (shown.size() < kShown) {
      shown.push_back(member);
    } else {
      ++more;
    }
  });
  if (shown.empty()) return what + ", listing nobody";
  what += ", listing";
  for (size_t i = 0; i < shown.size(); ++i) what += (i == 0 ? " " : ", ") + quoted(shown[i]);
  if (more > 0) what += " and " + std::to_string(more) + " more";
  return what;
}

// A list of line numbers as a finding shows it: whole when short or when
// asked for, else its first few and how many more.
constexpr size_t kLinesShown = 8;
constexpr size_t kLinesShownOfALongList = 5;

std::string shown_lines(const std::vector<size_t>& lines, size_t count, bool whole) {
  if (whole || count <= kLinesShown) return line_list(lines);
  std::vector<size_t> first(lines.begin(), lines.begin() + kLinesShownOfALongList);
  return line_list(first) + " and " + std::to_string(count - first.size()) +
         " more; --verbose lists them all";
}

class Checker {
 public:
  explicit Checker(bool whole_lists)
      : whole_lists_(whole_lists),
        group_lines_(whole_lists ? SIZE_MAX : kLinesShown),
        listing_lines_(whole_lists ? SIZE_MAX : kLinesShown) {}
  void line(size_t number, const grelm::GroupLine& line);
  void reader(const char* path, const std::string& name);
  CheckReport finish(int error, size_t lines);

 private:
  void warn(size_t line, std::string text) { findings_.push_back({line, true, std::move(text)}); }
  void note(size_t line, std::string text) { findings_.push_back({line, false, std::move(text)}); }
  void members(size_t number, const grelm::GroupLine& line, bool quiet);

  bool whole_lists_;
  std::vector<Finding> findings_;
  LineCounts group_lines_;    // of each group's lines that list members
  LineCounts listing_lines_;  // of each user's listing lines
  std::vector<std::pair<size_t, size_t>> repeated_groups_;  // group, its note in findings_
};

void Checker::line(size_t number, const grelm::GroupLine& line) {
  if (line.begin == line.end) return;
  if (line.has_nul) {
    warn(number, "the line holds a NUL byte, so it is ignored");
    return;
  }
  if (line.end[-1] == '\r') {
    std::string what = "the line ends in a carriage return (saved with CRLF line ends?)";
    if (line.lists_members()) {
      std::string_view last;
      for_each_member(line, [&](std::string_view member) { last = member; });
      what += ", which stays part of the last member " + quoted(last) + ": it never matches " +
              quoted(last.substr(0, last.size() - 1));
    }
    warn(number, what);
  }
  // Other group file formats take "#" for a comment; this one reads a
  // group there, so one warning says what the line really is, in place
  // of the findings about its parts.
  if (line.begin[0] == '#') {
    warn(number, hash_line(line));
    if (line.lists_members()) members(number, line, true);
    return;
  }
  if (line.colon == nullptr) {
    warn(number, "no colon: the line is ignored");
    return;
  }
  std::string_view name = line.name();
  if (name.empty()) note(number, "empty group name");
  if (std::string ends = blank_ends(name); !ends.empty()) {
    warn(number, "group name " + quoted(name) + " " + ends +
                     " with a blank, which is part of the name (not " + quoted(trimmed(name)) +
                     ")");
  }
  if (!line.lists_members()) {
    warn(number, "group " + quoted(name) + " has an empty member list, so the line is ignored");
    return;
  }
  // The note stands where the group's second line does, before that
  // line's other findings; its text waits until the count is known.
  size_t group = group_lines_.add(name, number);
  if (group_lines_.count(group) == 2) {
    repeated_groups_.emplace_back(group, findings_.size());
    note(number, "");
  }
  members(number, line, false);
}

// Quiet: the line's members still count towards each user's lines, but
// get no finding of their own.
void Checker::members(size_t number, const grelm::GroupLine& line, bool quiet) {
  std::set<std::string_view> seen;
  for_each_member(line, [&](std::string_view member) {
    if (quiet) {
      if (!member.empty() && seen.insert(member).second) {
        listing_lines_.add(member, number);
      }
      return;
    }
    if (member.empty()) {
      std::string where = member.data() == line.members_begin() ? "at the start of the member list"
                          : member.data() == line.end           ? "at the end of the member list"
                                                                : "between two commas";
      warn(number, "empty member name " + where + " (a stray comma); it lists nobody");
      return;
    }
    if (std::string ends = blank_ends(member); !ends.empty()) {
      warn(number, "member " + quoted(member) + " " + ends +
                       " with a blank, which is part of the name: it never matches " +
                       quoted(trimmed(member)));
    }
    if (std::string_view inner = trimmed(member);
        std::any_of(inner.begin(), inner.end(), is_blank)) {
      warn(number, "members are separated by commas: " + quoted(member) + " is one member");
    }
    if (member.find(':') != std::string_view::npos) {
      note(number, "member " + quoted(member) +
                       " holds a colon; only the line's first colon ends the group name");
    }
    if (!seen.insert(member).second) {
      note(number, "member " + quoted(member) + " is listed twice on this line");
      return;
    }
    listing_lines_.add(member, number);
  });
}

// The web server opens the file as its own user: a file that the caller
// reads may still be closed to it, and then every request is refused.
void Checker::reader(const char* path, const std::string& name) {
  Reader reader;
  int error = find_reader(name, &reader);
  if (error == ENOENT) {
    note(0, "no user " + quoted(name) + " on this system; --reader names the web server's user");
  } else if (error != 0) {
    note(0, "cannot look up user " + quoted(name) + " (" + strerror(error) +
                "), so whether the web server can read the file is not checked");
  } else if (std::string why = what_stops_reader(path, reader); !why.empty()) {
    warn(0, "user " + quoted(name) + " " + why);
  }
}

CheckReport Checker::finish(int error, size_t lines) {
  // A group on many lines is one note, at its second line.
  for (const auto& [id, finding] : repeated_groups_) {
    size_t count = group_lines_.count(id);
    std::string name = quoted(group_lines_.name(id));
    std::vector<size_t> numbers = group_lines_.lines(id);
    findings_[finding].text =
        count == 2 ? "group " + name + " is on line " + std::to_string(numbers[0]) +
                         " too; lines are not merged, so a user on both gets " + name + " twice"
                   : "group " + name + " is on " + std::to_string(count) + " lines (" +
                         shown_lines(numbers, count, whole_lists_) +
                         "); lines are not merged, so a user on two of them gets " + name +
                         " twice";
  }
  // In the order of the users' names where two share a line.
  std::vector<std::pair<std::string_view, size_t>> over;
  for (size_t id = 0; id < listing_lines_.size(); ++id) {
    if (listing_lines_.count(id) > grelm::kMaxGroups) over.emplace_back(listing_lines_.name(id), id);
  }
  std::sort(over.begin(), over.end());
  for (const auto& [user, id] : over) {
    size_t count = listing_lines_.count(id);
    std::vector<size_t> numbers = listing_lines_.lines(id);
    warn(numbers[grelm::kMaxGroups],
         "user " + quoted(user) + " is listed by " + std::to_string(count) + " lines (" +
             shown_lines(numbers, count, whole_lists_) + "), more than " +
             std::to_string(grelm::kMaxGroups) + ", so " + quoted(user) +
             " gets no groups at all");
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return CheckReport{error, lines, std::move(findings_)};
}

}  // namespace

CheckReport check_group_file(const char* path) { return check_group_file(path, nullptr, false); }

CheckReport check_group_file(const char* path, const char* reader, bool whole_lists) {
  Checker checker(whole_lists);
  size_t lines = 0;
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    lines = number;
    checker.line(number, line);
  });
  if (error != 0) return CheckReport{error, 0, {}};
  if (reader != nullptr) checker.reader(path, reader);
  return checker.finish(0, lines);
}

}  // namespace grelm_tool
