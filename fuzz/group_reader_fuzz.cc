// grelm_entry_get_group against a model, over streams cut into reads of a
// size that the input's first byte picks.
#include <cstdint>
#include <cstring>
#include <optional>

#include "grelm_entry.h"
#include "models.h"
#include "test_streams.h"

using grelm_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t max_read = data[0] % 8 == 0 ? SIZE_MAX : data[0] % 8;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  grelm_test::StreamPtr stream = grelm_test::stream_of(text, {.max_read = max_read});

  for (const std::string& line : grelm_fuzz::non_empty_lines(text)) {
    std::optional<grelm_fuzz::ModelGroup> want = grelm_fuzz::model_group(line);
    GrelmEntryGroup* got = grelm_entry_get_group(stream.get());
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
  }
  require(grelm_entry_get_group(stream.get()) == nullptr);
  require(feof(stream.get()) && !ferror(stream.get()));
  return 0;
}
