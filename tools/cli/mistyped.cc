// SPDX-License-Identifier: Apache-2.0
#include "cli/mistyped.h"

#include <cstring>
#include <vector>

#include "cli/commands.h"
#include "text/closest.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// "; did you mean A?", "; did you mean A or B?", or "".
std::string did_you_mean(const std::vector<std::string>& near) {
  if (near.empty()) return "";
  std::string out = "; did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    // The last name is joined by " or ", the ones between by a comma: three names give "A, B or
    // C", two give "A or B".
    out += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
  }
  return out + "?";
}

const GOptionEntry* long_option(const GOptionEntry* entries, std::string_view name) {
  // The null long name is the only end mark, so an entry in the middle of the table without one
  // would hide those after it.
  for (const GOptionEntry* e = entries; e->long_name != nullptr; ++e) {
    if (name == e->long_name) return e;
  }
  return nullptr;
}

const GOptionEntry* short_option(const GOptionEntry* entries, char letter) {
  for (const GOptionEntry* e = entries; e->long_name != nullptr; ++e) {
    if (e->short_name == letter) return e;
  }
  return nullptr;
}

// Decides whether the scan steps over a value; a wrong answer would make it read a value as an
// option, or skip an option.
bool takes_value(const GOptionEntry* entry) { return entry->arg != G_OPTION_ARG_NONE; }

}  // namespace

std::string unknown_command(std::string_view word) {
  std::vector<std::string> names;
  for (const Command& command : commands()) names.emplace_back(command.name);
  std::vector<std::string> near;
  for (const std::string& name : closest_names(word, names)) near.push_back(quoted(name));
  return "unknown command " + quoted(word) + did_you_mean(near) +
         " (grelm-entry help lists the commands)";
}

std::optional<std::string> first_unknown_option(int argc, char** argv,
                                                const GOptionEntry* entries) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // Words after "--" are operands, even those that start with a dash.
    if (word == "--") break;
    // A lone "-" is an operand too, as in `--file -`.
    if (word.size() < 2 || word[0] != '-') continue;
    if (word[1] == '-') {
      // For "--file=x" the '=' is at 6, so 4 characters from 2 give "file". Without '=', npos - 2
      // is still larger than any word, and substr() stops at the word's end.
      std::string_view name = word.substr(2, word.find('=') - 2);
      const GOptionEntry* entry = long_option(entries, name);
      if (entry == nullptr) return std::string(word.substr(0, word.find('=')));
      // "--file x" spends the next word as the value; "--file=x" carries its own.
      if (takes_value(entry) && word.find('=') == std::string_view::npos) ++i;
      continue;
    }
    // A cluster of letters, "-ny"; a letter that takes a value ends it,
    // the rest of the word or the next word being the value.
    for (size_t at = 1; at < word.size(); ++at) {
      const GOptionEntry* entry = short_option(entries, word[at]);
      if (entry == nullptr) return std::string{'-', word[at]};
      if (takes_value(entry)) {
        // In "-nf x" the f is the last letter, so "x" is skipped as its value; in "-fx" the value
        // is the rest of the word, and nothing more is skipped.
        if (at + 1 == word.size()) ++i;
        break;
      }
    }
  }
  return std::nullopt;
}

std::string unknown_option(const std::string& option, const GOptionEntry* entries,
                           const char* command) {
  std::vector<std::string> near;
  // Closest names are sought only for long options; a single letter such as "-x" gets no
  // suggestion.
  if (option.starts_with("--")) {
    std::vector<std::string> names;
    for (const GOptionEntry* e = entries; e->long_name != nullptr; ++e) {
      names.push_back(std::string("--") + e->long_name);
    }
    near = closest_names(option, names);
  }
  std::string where = command != nullptr
                          ? std::string(" (grelm-entry help ") + command + " lists its options)"
                          : std::string(" (grelm-entry help lists the options)");
  return "unknown option " + escaped(option) + did_you_mean(near) + where;
}

}  // namespace grelm_tool
