// SPDX-License-Identifier: Apache-2.0
// The group file scan against a model. The input's first byte picks the
// size of the read buffer (small, so that chunk boundaries fall
// everywhere), the second the user name's length; the name follows, then
// the file's bytes.
#include <cstdint>
#include <cstring>
#include <optional>

#include "memory_source.h"
#include "models.h"

using grelm_model::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t buffer_size = 1 + data[0] % 64;
  size_t user_size = std::min<size_t>(data[1] % 16, size - 2);
  std::string user(reinterpret_cast<const char*>(data) + 2, user_size);
  user = user.substr(0, user.find('\0'));  // as strlen() would see it
  std::string file(reinterpret_cast<const char*>(data) + 2 + user_size, size - 2 - user_size);

  // Each chunk is scanned inside the reader's own heap buffer, so reading
  // past what was read into it is caught.
  require(grelm_model::scan_in_chunks(file, user, buffer_size) ==
          grelm_model::model_groups(file, user));
  return 0;
}
