// The group file scan against a model. The input's first byte gives the
// user name's length; the name follows, then the file's bytes.
#include <glib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "group_scan.h"
#include "model_lines.h"

namespace {

using grelm_fuzz::require;

std::optional<std::vector<std::string>> model_groups(const std::string& file,
                                                     const std::string& user) {
  if (user.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& line : grelm_fuzz::split(file, '\n')) {
    if (line.empty() || grelm_fuzz::has_nul(line)) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 1 == line.size()) continue;
    for (const std::string& member : grelm_fuzz::split(line.substr(colon + 1), ',')) {
      if (member == user) {
        names.push_back(line.substr(0, colon));
        break;
      }
    }
  }
  if (names.empty() || names.size() > 4) return std::nullopt;
  return names;
}

}  // namespace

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
      model_groups(std::string(file.get(), file_size), user);
  char** got = grelm::scan_groups(file.get(), file_size, user.data(), user.size());
  require((got != nullptr) == want.has_value());
  if (got != nullptr) {
    require(g_strv_length(got) == want->size());
    for (size_t i = 0; i < want->size(); ++i) require(got[i] == (*want)[i]);
  }
  g_strfreev(got);
  return 0;
}
