// SPDX-License-Identifier: Apache-2.0
// What the member-search fuzz target and the generated-stretch test share:
// every search this processor runs, over a text cut into stretches that
// are searched in turn with one filter, as a lookup carries what it learnt
// from one chunk to the next. Each stretch sits in an allocation of exactly
// its size, so that the sanitizer builds see any load past it.
#ifndef GRELM_TEST_MEMBER_SEARCH_CHECK_H
#define GRELM_TEST_MEMBER_SEARCH_CHECK_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lookup/member_search/member_search.h"
#include "models.h"

namespace grelm_model {

// Every place `find` reports in the `size` bytes at `data`, one search
// after another.
inline std::vector<size_t> searched_members(grelm::FindMember find, const char* data,
                                            size_t size, const std::string& user,
                                            grelm::MemberFilter* filter) {
  std::vector<size_t> at;
  const char* end = data + size;
  for (const char* from = data + 1; from < end;) {
    const char* hit = find(from, end, user.data(), user.size(), filter);
    if (hit == nullptr) break;
    at.push_back(static_cast<size_t>(hit - data));
    from = hit + 1;
  }
  return at;
}

// What a search's filter starts with and, once it has been through every
// stretch, how many filters moved to testing the byte before at every
// position on the way (the AVX2 filter's other form).
struct FilterForms {
  bool opener_everywhere = false;
  size_t moved = 0;
};

// The name of the first search that disagrees with the model on `text`
// cut into `pieces` stretches, or nullptr. `user` is not empty.
inline const char* search_that_disagrees(const std::string& user, const std::string& text,
                                         size_t pieces, FilterForms* forms = nullptr) {
  grelm::MemberSearches searches = grelm::member_searches();
  size_t piece_size = text.size() / pieces + 1;
  for (size_t s = 0; s < searches.count; ++s) {
    grelm::MemberFilter filter;
    if (forms != nullptr) filter.opener.everywhere = forms->opener_everywhere;
    for (size_t start = 0; start < text.size(); start += piece_size) {
      std::string piece = text.substr(start, piece_size);
      auto stretch = std::make_unique<char[]>(piece.size());
      memcpy(stretch.get(), piece.data(), piece.size());
      if (searched_members(searches.each[s].find, stretch.get(), piece.size(), user, &filter) !=
          model_members(piece, user)) {
        return searches.each[s].name;
      }
    }
    if (forms != nullptr && !forms->opener_everywhere && filter.opener.everywhere) ++forms->moved;
  }
  return nullptr;
}

}  // namespace grelm_model

#endif  // GRELM_TEST_MEMBER_SEARCH_CHECK_H
