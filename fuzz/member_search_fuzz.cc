// SPDX-License-Identifier: Apache-2.0
// Every member search this processor runs (plain, and each vector filter)
// against the model of what find_member() finds. The lookup's own fuzz
// target reaches only the search the processor picks, in buffers mostly
// too short for its widest step. The input's first byte gives the name's
// length (1 to 32), its second how many stretches the rest is cut into (1
// to 4) and, by its bit 0x04, whether the filters start out testing the
// byte before at every position, as a lookup's AVX2 filter may have come
// to do in earlier chunks; the name follows, then the text.
#include <cstdint>
#include <string>

#include "member_search_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t user_size = std::min<size_t>(1 + data[0] % 32, size - 2);
  size_t pieces = 1 + data[1] % 4;
  std::string user(reinterpret_cast<const char*>(data) + 2, user_size);
  std::string text(reinterpret_cast<const char*>(data) + 2 + user_size, size - 2 - user_size);
  grelm_model::FilterForms forms;
  forms.opener_everywhere = (data[1] & 0x04) != 0;
  grelm_model::require(grelm_model::search_that_disagrees(user, text, pieces, &forms) == nullptr);
  return 0;
}
