// SPDX-License-Identifier: Apache-2.0
#include "whole/repair.h"

#include <algorithm>
#include <optional>

#include "lookup/group_line.h"
#include "read/group_file_lines.h"
#include "text/blanks.h"
#include "text/escape.h"
#include "whole/answers.h"

namespace grelm_tool {
namespace {

enum class Fate { kKept, kChanged, kDropped };

// The default value is a kept line, and assigning it is how a repair is undone.
struct LineRepair {
  Fate fate = Fate::kKept;
  std::string text;  // for kChanged
};

// The member list with empty members and blanks taken out, and blanks
// between names read as the commas they stand for.
std::string repaired_members(std::string_view members) {
  std::string out;
  // Each pass takes the span up to the next separator or blank, and an empty span adds nothing:
  // "a,, b" becomes "a,b". A name given twice stays twice.
  for (size_t at = 0; at <= members.size();) {
    size_t end = at;
    while (end < members.size() && members[end] != grelm::kMemberSeparator &&
           !is_blank(members[end])) {
      ++end;
    }
    if (end > at) {
      if (!out.empty()) out += grelm::kMemberSeparator;
      out += members.substr(at, end - at);
    }
    at = end + 1;
  }
  return out;
}

// What the repairs make of a line, or nullopt where it goes.
std::optional<std::string> repaired_text(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Only the first kNameEnd splits the line; a later one stays in the member text.
  size_t colon = text.find(grelm::kNameEnd);
  if (colon == std::string_view::npos) {
    // A line that was only its carriage return stays as the empty line.
    if (text.empty()) return std::string();
    return std::nullopt;
  }
  return std::string(trimmed(text.substr(0, colon))) + grelm::kNameEnd +
         repaired_members(text.substr(colon + 1));
}

LineRepair repair_line(std::string_view text, size_t number, std::vector<RepairNote>* notes) {
  std::optional<std::string> repaired = repaired_text(text);
  // Checked first, so that a line already in repaired form is kept without a note, whatever else
  // it holds.
  if (repaired && *repaired == text) return {};
  auto leave = [&](std::string why) {
    notes->push_back({number, "left as it is: " + why});
    return LineRepair{};
  };
  // Only a line with a name end is held back here; one without it would be dropped, not made to
  // count.
  if (repaired && text.find('\0') != std::string_view::npos) {
    return leave("the line holds a NUL byte, so the lookup ignores it; repaired, it would count");
  }
  std::string_view head = trimmed(text);
  // `head` is trimmed, so an indented "#" is caught too, and a line without a name end is left
  // rather than dropped.
  if (!head.empty() && head.front() == '#') {
    return leave("a line that starts with \"#\" is no comment in this format");
  }
  size_t colon = text.find(grelm::kNameEnd);
  // A line that begins with the name end has an empty name already, so trimming changes nothing
  // there and its members are still repaired.
  if (colon != std::string_view::npos && colon > 0 && trimmed(text.substr(0, colon)).empty()) {
    return leave("its group name is only blanks; trimmed, it would be empty");
  }
  if (!repaired) return {Fate::kDropped, ""};
  return {Fate::kChanged, std::move(*repaired)};
}

std::string assembled(const std::vector<TextLine>& lines, const std::vector<LineRepair>& repairs) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (repairs[i].fate == Fate::kDropped) continue;
    out += repairs[i].fate == Fate::kChanged ? std::string_view(repairs[i].text) : lines[i].text;
    // A dropped line takes its line feed with it, and a changed last line without one still has
    // none.
    if (lines[i].ends_in_line_feed) out += grelm::kLineEnd;
  }
  return out;
}

bool line_lists(std::string_view text, std::string_view user) {
  return lists(grelm::group_line(text.data(), text.data() + text.size()), user);
}

// Undoes the repairs that would list a user on more than kMaxGroups lines
// who is on no more than that today, which would take all their groups
// away. Returns whether it undid any.
bool undo_fifth_lines(std::string_view file, const std::vector<TextLine>& lines,
                      std::vector<LineRepair>* repairs, std::vector<RepairNote>* notes) {
  Answers before = answers_of(file);
  Answers after = answers_of(assembled(lines, *repairs));
  bool undone = false;
  for (size_t u = 0; u < after.user_count(); ++u) {
    std::string_view user = after.user(u);
    if (after.lines_of(user) <= grelm::kMaxGroups || before.lines_of(user) > grelm::kMaxGroups) {
      continue;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      LineRepair& repair = (*repairs)[i];
      if (repair.fate != Fate::kChanged || !line_lists(repair.text, user) ||
          line_lists(lines[i].text, user)) {
        continue;
      }
      repair = LineRepair{};
      notes->push_back({i + 1, "left as it is: repaired, it would list " + quoted(user) +
                                   " on more than " + std::to_string(grelm::kMaxGroups) +
                                   " lines, which gives " + quoted(user) + " no groups at all"});
      undone = true;
    }
  }
  return undone;
}

}  // namespace

Repaired repair_file(std::string_view file) {
  std::vector<TextLine> lines = text_lines(file);
  Repaired result;
  std::vector<LineRepair> repairs;
  for (size_t i = 0; i < lines.size(); ++i) {
    repairs.push_back(repair_line(lines[i].text, i + 1, &result.notes));
  }
  while (undo_fifth_lines(file, lines, &repairs, &result.notes)) {
  }
  std::stable_sort(result.notes.begin(), result.notes.end(),
                   [](const RepairNote& a, const RepairNote& b) { return a.line < b.line; });
  result.file = assembled(lines, repairs);
  size_t next = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A last line without a line feed that the repair empties is no line
    // of the new file at all: a step for it would point past the new
    // file's last line.
    if (repairs[i].fate == Fate::kChanged && repairs[i].text.empty() &&
        !lines[i].ends_in_line_feed) {
      result.steps.push_back({DiffStep::Kind::kDrop, i, 0});
      continue;
    }
    switch (repairs[i].fate) {
      case Fate::kKept:
        result.steps.push_back({DiffStep::Kind::kKeep, i, next++});
        break;
      case Fate::kDropped:
        result.steps.push_back({DiffStep::Kind::kDrop, i, 0});
        break;
      case Fate::kChanged:
        result.steps.push_back({DiffStep::Kind::kDrop, i, 0});
        result.steps.push_back({DiffStep::Kind::kInsert, 0, next++});
        break;
    }
  }
  return result;
}

}  // namespace grelm_tool
