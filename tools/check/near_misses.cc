// SPDX-License-Identifier: Apache-2.0
#include "check/near_misses.h"

#include <glib.h>

#include <algorithm>
#include <optional>

#include "read/group_file_lines.h"
#include "text/blanks.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {
namespace {

std::string joined(const std::vector<std::string>& reasons) {
  std::string out;
  for (const std::string& r : reasons) out += (out.empty() ? "" : "; ") + r;
  return out;
}

// What keeps `piece` from being `user`, one reason per kind, or nullopt
// when it is not near it at all; empty when it is `user` itself. Only the
// piece that ends a line can end in that line's carriage return.
std::optional<std::vector<std::string>> differences(std::string_view piece,
                                                    std::string_view user, bool ends_line) {
  std::vector<std::string> why;
  if (ends_line && piece.ends_with('\r')) {
    piece.remove_suffix(1);
    why.push_back("it ends in the line's carriage return (saved with CRLF line ends?)");
  }
  if (std::string ends = blank_ends(piece); !ends.empty()) {
    why.push_back("it " + ends + " with a blank, which is part of the name");
    piece = trimmed(piece);
  }
  if (piece == user) return why;
  if (piece.size() == user.size() && !piece.empty() &&
      g_ascii_strncasecmp(piece.data(), user.data(), piece.size()) == 0) {
    why.push_back("the letter case differs, and names are compared byte for byte");
    return why;
  }
  return std::nullopt;
}

// The hint for a member of a line that lists members, or nullopt.
std::optional<std::string> member_hint(std::string_view member, std::string_view user,
                                       bool ends_line) {
  auto why = differences(member, user, ends_line);
  if (!why && member.find(':') != std::string_view::npos) {
    // The name may be one part of a member that holds a colon.
    grelm::for_each_colon_part(member, [&](std::string_view part, bool last) {
      if (!why) why = differences(part, user, ends_line && last);
    });
    if (why) {
      why->insert(why->begin(),
                  "only the line's first colon ends the group name; later ones are part of "
                  "the member");
    }
  }
  if (!why || why->empty()) return std::nullopt;
  return "member " + quoted(member) + " is not " + quoted(user) + ": " + joined(*why);
}

// Whether [begin, end), cut where members are cut and again at blanks,
// holds `user` as one of its words; a carriage return at the end is left
// out.
bool holds_word(const char* begin, const char* end, std::string_view user) {
  if (end > begin && end[-1] == '\r') --end;
  bool found = false;
  for_each_piece(begin, end, [&](std::string_view piece) {
    for (size_t at = 0; at <= piece.size() && !found;) {
      size_t stop = at;
      while (stop < piece.size() && !is_blank(piece[stop])) ++stop;
      found = piece.substr(at, stop - at) == user;
      at = stop + 1;
    }
  });
  return found;
}

// The same with NUL bytes taken out, for lines that a NUL makes ignored.
bool holds_word_but_for_nul(const char* begin, const char* end, std::string_view user) {
  std::string storage;
  std::string_view read = grelm::as_read(begin, end, &storage);
  return holds_word(read.data(), read.data() + read.size(), user);
}

}  // namespace

void NearMissHints::line(size_t number, const grelm::GroupLine& line) {
  if (line.begin == line.end) return;
  if (lists(line, user_)) {
    if (++listing_lines_ > grelm::kMaxGroups) {
      std::string most = std::to_string(grelm::kMaxGroups);
      hint(number, "the line lists " + quoted(user_) + " too, past the " + most +
                       " lines that can give groups: a user listed by more than " + most +
                       " lines gets no groups at all");
    }
    return;
  }
  const char* members_begin = line.colon ? line.colon + 1 : line.begin;
  if (line.has_nul) {
    if (holds_word_but_for_nul(members_begin, line.end, user_)) {
      hint(number, "the line would list " + quoted(user_) +
                       ", but it holds a NUL byte, so it is ignored");
    }
    return;
  }
  if (line.colon == nullptr) {
    if (holds_word(line.begin, line.end, user_)) {
      hint(number, "the line holds " + quoted(user_) +
                       " but has no colon, so it is not a group line and lists nobody");
    }
    return;
  }
  if (!line.lists_members()) {
    if (holds_word(line.begin, line.colon, user_)) {
      hint(number, quoted(user_) + " stands before the line's colon, in the group name " +
                       quoted(line.name()) +
                       ", and nothing follows the colon, so the line lists nobody");
    }
    return;
  }
  members(number, line);
}

void NearMissHints::members(size_t number, const grelm::GroupLine& line) {
  std::optional<std::string> first;
  for_each_member(line, [&](std::string_view member) {
    bool ends_line = member.data() + member.size() == line.end;
    if (!first) first = member_hint(member, user_, ends_line);
  });
  if (first) hint(number, *first);
}

// Streamed, so that `groups` holds no more of the file than a chunk.
std::vector<NearMiss> near_misses(const char* path, std::string_view user) {
  if (!grelm::can_be_member(user.data(), user.size())) return {};
  NearMissHints hints(user);
  int error = for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    hints.line(number, line);
  });
  if (error != 0) return {};
  return hints.take();
}

void print_near_miss(FILE* out, std::string_view file, const NearMiss& miss, bool json) {
  if (json) {
    print_json_diagnostic(out, "note", file, miss.line, "note", miss.text);
  } else {
    fprintf(out, "%s:%zu: note: %s\n", escaped(file).c_str(), miss.line, miss.text.c_str());
  }
}

}  // namespace grelm_tool
