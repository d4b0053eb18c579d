// grelm_entry_get against a model, over streams cut into reads of a size
// that the input's first byte picks.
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
    std::optional<grelm_fuzz::ModelEntry> want = grelm_fuzz::model_entry(line);
    GrelmEntry* got = grelm_entry_get(stream.get());
    require((got != nullptr) == want.has_value());
    if (got != nullptr) {
      require(got->name == want->name && got->value == want->value);
      require((got->extra != nullptr) == want->extra.has_value());
      require(got->extra == nullptr || got->extra == *want->extra);
    }
    grelm_entry_free(got);
  }
  require(grelm_entry_get(stream.get()) == nullptr);
  require(feof(stream.get()) && !ferror(stream.get()));
  return 0;
}
