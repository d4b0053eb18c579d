// SPDX-License-Identifier: Apache-2.0
// Reference models of the library's rules: plain std::string code, written
// apart from the library on purpose, that the fuzz targets and the
// randomised tests hold the library's answers against.
#ifndef GRELM_TEST_MODELS_H
#define GRELM_TEST_MODELS_H

#include <optional>
#include <string>
#include <vector>

namespace grelm_model {

// The non-empty lines of `text`, without their line feeds; a last line
// with no line feed counts like any other.
inline std::vector<std::string> non_empty_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == separator) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

inline bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// An entry line's record, or nullopt for a refused line.
struct ModelEntry {
  std::string name, value;
  std::optional<std::string> extra;
};

inline std::optional<ModelEntry> model_entry(const std::string& line) {
  if (has_nul(line)) return std::nullopt;
  std::vector<std::string> fields = split(line, ':');
  if (fields.size() == 2) return ModelEntry{fields[0], fields[1], std::nullopt};
  if (fields.size() == 3) return ModelEntry{fields[0], fields[1], fields[2]};
  return std::nullopt;
}

// A group line's record read from a stream, or nullopt for a refused line.
struct ModelGroup {
  std::string name;
  std::vector<std::string> members;
};

inline std::optional<ModelGroup> model_group(const std::string& line) {
  if (has_nul(line)) return std::nullopt;
  std::vector<std::string> fields = split(line, ':');
  if (fields.size() != 2) return std::nullopt;
  if (fields[1].empty()) return ModelGroup{fields[0], {}};
  return ModelGroup{fields[0], split(fields[1], ',')};
}

// The lookup's answer for `user` over a group file.
inline std::optional<std::vector<std::string>> model_groups(const std::string& file,
                                                            const std::string& user) {
  if (user.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& line : split(file, '\n')) {
    if (line.empty() || has_nul(line)) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 == line.size()) continue;
    for (const std::string& member : split(line.substr(colon + 1), ',')) {
      if (member == user) {
        names.push_back(line.substr(0, colon));
        break;
      }
    }
  }
  if (names.empty() || names.size() > 4) return std::nullopt;
  return names;
}

// Where the member search finds `user` in a stretch of text: the offsets,
// from 1 on, where its bytes stand between a byte that can open a member
// (':' or ',') and one that can close it (',', '\n' or the stretch's end).
inline std::vector<size_t> model_members(const std::string& text, const std::string& user) {
  std::vector<size_t> at;
  for (size_t i = 1; i + user.size() <= text.size(); ++i) {
    if ((text[i - 1] != ':' && text[i - 1] != ',') || text.compare(i, user.size(), user) != 0) {
      continue;
    }
    size_t after = i + user.size();
    if (after == text.size() || text[after] == ',' || text[after] == '\n') at.push_back(i);
  }
  return at;
}

// Aborts, so that libFuzzer keeps the input, when the library and the
// model disagree.
inline void require(bool agree) {
  if (!agree) __builtin_trap();
}

}  // namespace grelm_model

#endif  // GRELM_TEST_MODELS_H
