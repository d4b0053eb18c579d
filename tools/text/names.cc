// SPDX-License-Identifier: Apache-2.0
#include "text/names.h"

#include "text/blanks.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The byte of `name` that no name of its kind may hold, described, or "".
std::string forbidden_byte(std::string_view name, std::string_view forbidden) {
  size_t at = name.find_first_of(forbidden);
  if (at == std::string_view::npos) return "";
  switch (name[at]) {
    case ',':
      return "a comma, which separates members";
    case ':':
      return "a colon, which ends a line's group name";
    case '\n':
      return "a line feed, which ends a line";
    case '\r':
      return "a carriage return, which the lookup keeps as part of the name";
    default:
      return "a NUL byte, which makes the lookup ignore the line";
  }
}

}  // namespace

std::string user_name_refusal(std::string_view user, size_t shown) {
  if (user.empty()) return "the user name is empty; an empty member lists nobody";
  // A request's user name never holds a colon: HTTP Basic ends it there.
  if (std::string what = forbidden_byte(user, std::string_view(",:\n\r\0", 5)); !what.empty()) {
    return "user name " + quoted_prefix(user, shown) + " holds " + what;
  }
  if (std::string ends = blank_ends(user); !ends.empty()) {
    return "user name " + quoted_prefix(user, shown) + " " + ends +
           " with a blank, which the lookup keeps as part of the name";
  }
  return "";
}

std::string group_name_refusal(std::string_view group, size_t shown) {
  if (group.empty()) return "the group name is empty";
  if (std::string what = forbidden_byte(group, std::string_view(":\n\r\0", 4)); !what.empty()) {
    return "group name " + quoted_prefix(group, shown) + " holds " + what;
  }
  // The lookup would answer with the blank, which no server's group
  // requirement names.
  if (std::string ends = blank_ends(group); !ends.empty()) {
    return "group name " + quoted_prefix(group, shown) + " " + ends +
           " with a blank, which the lookup keeps as part of the name";
  }
  return "";
}

}  // namespace grelm_tool
