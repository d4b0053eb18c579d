// The group file scan against a model. The input's first byte gives the
// user name's length; the name follows, then the file's bytes.
#include <glib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "group_scan.h"
#include "models.h"

using grelm_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t user_size = std::min<size_t>(data[0] % 16, size - 1);
  std::string user(reinterpret_cast<const char*>(data) + 1, user_size);
  user = user.substr(0, user.find('\0'));  // as strlen() would see it
  // The file in a buffer of its own size, so that reading past it is caught.
  size_t file_size = size - 1 - user_size;
  std::unique_ptr<char[]> file(new char[file_size]);
  memcpy(file.get(), data + 1 + user_size, file_size);

  std::optional<std::vector<std::string>> want =
      grelm_fuzz::model_groups(std::string(file.get(), file_size), user);
  char** got = grelm::scan_groups(file.get(), file_size, user.data(), user.size());
  require((got != nullptr) == want.has_value());
  if (got != nullptr) {
    require(g_strv_length(got) == want->size());
    for (size_t i = 0; i < want->size(); ++i) require(got[i] == (*want)[i]);
  }
  g_strfreev(got);
  return 0;
}
