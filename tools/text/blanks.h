// SPDX-License-Identifier: Apache-2.0
// Blanks at the ends of names: part of the name for the lookup, and the
// commonest reason why a name that looks listed is not.
#ifndef GRELM_TOOLS_TEXT_BLANKS_H
#define GRELM_TOOLS_TEXT_BLANKS_H

#include <string>
#include <string_view>

namespace grelm_tool {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "starts" / "ends" / "starts and ends", or "" when neither.
inline std::string blank_ends(std::string_view name) {
  if (name.empty()) return "";
  bool starts = is_blank(name.front()), ends = is_blank(name.back());
  if (starts && ends) return "starts and ends";
  return starts ? "starts" : ends ? "ends" : "";
}

inline std::string_view trimmed(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_BLANKS_H
