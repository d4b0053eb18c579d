// SPDX-License-Identifier: Apache-2.0
// grelm_entry_get against the model, over streams cut into reads of a size
// that the input's first byte picks.
#include "grelm_entry.h"
#include "stream_reader_check.h"

using grelm_model::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grelm_fuzz::check_stream_reader(
      data, size,
      [](FILE* stream, const std::string& line) {
        std::optional<grelm_model::ModelEntry> want = grelm_model::model_entry(line);
        GrelmEntry* got = grelm_entry_get(stream);
        require((got != nullptr) == want.has_value());
        if (got != nullptr) {
          require(got->name == want->name && got->value == want->value);
          require((got->extra != nullptr) == want->extra.has_value());
          require(got->extra == nullptr || got->extra == *want->extra);
        }
        grelm_entry_free(got);
      },
      [](FILE* stream) { return grelm_entry_get(stream) == nullptr; });
}
