// The reference line splitting that the fuzz targets' models share: plain
// std::string code, written apart from the library on purpose.
#ifndef GRELM_FUZZ_MODEL_LINES_H
#define GRELM_FUZZ_MODEL_LINES_H

#include <string>
#include <vector>

namespace grelm_fuzz {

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

// Aborts, so that libFuzzer keeps the input, when the library and the
// model disagree.
inline void require(bool agree) {
  if (!agree) __builtin_trap();
}

}  // namespace grelm_fuzz

#endif  // GRELM_FUZZ_MODEL_LINES_H
