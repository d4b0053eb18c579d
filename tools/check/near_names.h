// SPDX-License-Identifier: Apache-2.0
// Which of many names a line may list, or nearly list, found without
// trying each name on each line: a name is looked up by the words of the
// line, so that one walk over a large file serves a thousand names.
#ifndef GRELM_TOOLS_CHECK_NEAR_NAMES_H
#define GRELM_TOOLS_CHECK_NEAR_NAMES_H

#include <bitset>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "lookup/group_line.h"

namespace grelm_tool {

class NearNames {
 public:
  explicit NearNames(const std::vector<std::string>& names);

  // Into `found`, cleared first, in increasing order, each once: the index
  // of every name that `line` lists or holds in any of the ways that the
  // near-miss hints take (the same bytes, but for letter case, between
  // commas, colons, blanks or a carriage return, with NUL bytes or
  // without). A name holding one of those bytes is always found, as it
  // can stand in a line in ways that no word shows.
  void candidates(const grelm::GroupLine& line, std::vector<size_t>* found);

 private:
  void look_up_words(const char* begin, const char* end, std::vector<size_t>* found);

  static constexpr size_t kShortest = 64;
  std::unordered_map<std::string, std::vector<size_t>> by_folded_name_;
  std::bitset<kShortest + 1> lengths_;  // of the names, the last bit for any longer
  std::vector<size_t> always_;
  std::string folded_;                  // scratch
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_NEAR_NAMES_H
