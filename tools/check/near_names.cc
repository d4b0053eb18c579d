// SPDX-License-Identifier: Apache-2.0
#include "check/near_names.h"

#include <algorithm>

#include "text/blanks.h"

namespace grelm_tool {
namespace {

// What ends a word: a member's comma, a colon, a blank, a line's carriage
// return, and a NUL byte.
bool ends_word(char c) {
  return c == grelm::kMemberSeparator || c == grelm::kNameEnd || is_blank(c) || c == '\r' ||
         c == '\0' || c == grelm::kLineEnd;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

NearNames::NearNames(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || std::any_of(name.begin(), name.end(), ends_word)) {
      always_.push_back(i);
      continue;
    }
    std::string key;
    for (char c : name) key += folded(c);
    by_folded_name_[key].push_back(i);
    lengths_.set(std::min(name.size(), kShortest));
  }
}

void NearNames::look_up_words(const char* begin, const char* end, std::vector<size_t>* found) {
  for (const char* at = begin; at < end;) {
    while (at < end && ends_word(*at)) ++at;
    const char* word = at;
    while (at < end && !ends_word(*at)) ++at;
    size_t size = static_cast<size_t>(at - word);
    if (size == 0 || !lengths_.test(std::min(size, kShortest))) continue;
    folded_.assign(word, size);
    for (char& c : folded_) c = folded(c);
    auto names = by_folded_name_.find(folded_);
    if (names != by_folded_name_.end()) {
      found->insert(found->end(), names->second.begin(), names->second.end());
    }
  }
}

void NearNames::candidates(const grelm::GroupLine& line, std::vector<size_t>* found) {
  found->clear();
  look_up_words(line.begin, line.end, found);
  if (line.has_nul) {
    // A NUL byte inside a word is dropped where the hints read such a line.
    std::string storage;
    std::string_view read = grelm::as_read(line.begin, line.end, &storage);
    look_up_words(read.data(), read.data() + read.size(), found);
  }
  found->insert(found->end(), always_.begin(), always_.end());
  if (found->size() > 1) {
    std::sort(found->begin(), found->end());
    found->erase(std::unique(found->begin(), found->end()), found->end());
  }
}

}  // namespace grelm_tool
