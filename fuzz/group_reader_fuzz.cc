// SPDX-License-Identifier: Apache-2.0
// grelm_entry_get_group against the model, over streams cut into reads of
// a size that the input's first byte picks.
#include "grelm_entry.h"
#include "stream_reader_check.h"

using grelm_model::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return grelm_fuzz::check_stream_reader(
      data, size,
      [](FILE* stream, const std::string& line) {
        std::optional<grelm_model::ModelGroup> want = grelm_model::model_group(line);
        GrelmEntryGroup* got = grelm_entry_get_group(stream);
        require((got != nullptr) == want.has_value());
        if (got != nullptr) {
          require(got->name == want->name);
          size_t i = 0;
          for (; got->members[i] != nullptr; ++i) {
            require(i < want->members.size() && got->members[i] == want->members[i]);
          }
          require(i == want->members.size());
        }
        grelm_entry_free_group(got);
      },
      [](FILE* stream) { return grelm_entry_get_group(stream) == nullptr; });
}
