#include "cli/check_command.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "cli/group_file_path.h"
#include "cli/json_lines.h"
#include "cli/messages.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "text/blanks.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

class Checker {
 public:
  void line(size_t number, const grelm::GroupLine& line);
  CheckReport finish(int error, size_t lines);

 private:
  void warn(size_t line, std::string text) { findings_.push_back({line, true, std::move(text)}); }
  void note(size_t line, std::string text) { findings_.push_back({line, false, std::move(text)}); }
  void members(size_t number, const grelm::GroupLine& line);

  std::vector<Finding> findings_;
  std::map<std::string, size_t, std::less<>> group_first_line_;
  std::map<std::string, std::vector<size_t>, std::less<>> listing_lines_;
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
  auto [first, fresh] = group_first_line_.try_emplace(std::string(name), number);
  if (!fresh) {
    note(number, "group " + quoted(name) + " is on line " + std::to_string(first->second) +
                     " too; lines are not merged, so a user on both gets " + quoted(name) +
                     " twice");
  }
  members(number, line);
}

void Checker::members(size_t number, const grelm::GroupLine& line) {
  std::set<std::string_view> seen;
  for_each_member(line, [&](std::string_view member) {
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
    if (member.find(':') != std::string_view::npos) {
      note(number, "member " + quoted(member) +
                       " holds a colon; only the line's first colon ends the group name");
    }
    if (!seen.insert(member).second) {
      note(number, "member " + quoted(member) + " is listed twice on this line");
      return;
    }
    listing_lines_[std::string(member)].push_back(number);
  });
}

CheckReport Checker::finish(int error, size_t lines) {
  for (const auto& [user, numbers] : listing_lines_) {
    if (numbers.size() <= grelm::kMaxGroups) continue;
    warn(numbers[grelm::kMaxGroups],
         "user " + quoted(user) + " is listed by " + std::to_string(numbers.size()) +
             " lines (" + line_list(numbers) + "), more than " +
             std::to_string(grelm::kMaxGroups) + ", so " + quoted(user) +
             " gets no groups at all");
  }
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return CheckReport{error, lines, std::move(findings_)};
}

}  // namespace

CheckReport check_group_file(const char* path) {
  Checker checker;
  size_t lines = 0;
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    lines = number;
    checker.line(number, line);
  });
  if (error != 0) return CheckReport{error, 0, {}};
  return checker.finish(0, lines);
}

int check_command(const char* path, bool json, FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  CheckReport report = check_group_file(file);
  if (report.error != 0) return cannot_read(err, file, report.error);
  std::string shown = escaped(file);
  size_t warnings = 0;
  for (const Finding& f : report.findings) {
    warnings += f.warning;
    const char* level = f.warning ? "warning" : "note";
    if (json) {
      print_json_diagnostic(out, file, f.line, level, f.text);
    } else {
      fprintf(out, "%s:%zu: %s: %s\n", shown.c_str(), f.line, level, f.text.c_str());
    }
  }
  size_t notes = report.findings.size() - warnings;
  if (json) {
    JsonLine()
        .string("file", file)
        .number("lines", static_cast<int64_t>(report.lines))
        .number("warnings", static_cast<int64_t>(warnings))
        .number("notes", static_cast<int64_t>(notes))
        .print(out);
  } else {
    fprintf(out, "%s: %zu %s, %zu %s, %zu %s\n", shown.c_str(), report.lines,
            report.lines == 1 ? "line" : "lines", warnings, warnings == 1 ? "warning" : "warnings",
            notes, notes == 1 ? "note" : "notes");
  }
  return warnings > 0 ? 1 : 0;
}

}  // namespace grelm_tool
