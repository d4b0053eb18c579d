// SPDX-License-Identifier: Apache-2.0
#include "cli/list_names_command.h"

#include <string>
#include <unordered_set>

#include "check/check.h"
#include "cli/group_file_path.h"
#include "read/group_file_lines.h"
#include "text/escape.h"

namespace grelm_tool {

// Gathers the names in `listing` during the walk and prints them after it succeeds, so a failed
// read puts no partial list on `out`. `printed` both drops repeats and counts towards the cap.
int list_names_command(const char* path, std::string_view prefix, FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  std::unordered_set<std::string> printed;
  std::string listing;
  int error = for_each_line(file, [&](size_t, const grelm::GroupLine& line) {
    // Once the cap is reached the walk still goes on, but further lines add nothing.
    if (line.colon == nullptr || printed.size() >= kMostListedNames) return;
    std::string_view name = line.name();
    if (name.empty() || !name.starts_with(prefix)) return;
    std::string key(name);
    if (printed.count(key) != 0 || escaped(name) != name) return;
    listing.append(name).push_back('\n');
    printed.insert(std::move(key));
  });
  if (error != 0) return cannot_read(err, file, error);
  fputs(listing.c_str(), out);
  return 0;
}

}  // namespace grelm_tool
