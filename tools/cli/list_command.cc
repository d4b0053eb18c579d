#include "cli/list_command.h"

#include "check/check.h"
#include "cli/group_file_path.h"
#include "read/group_names.h"
#include "read/stored_lines.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {

int list_command(const char* path, bool json, FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  StoredLines lines;
  if (int error = lines.read(file); error != 0) return cannot_read(err, file, error);
  std::vector<std::string> groups;
  group_names(lines, &groups);
  std::vector<CountedMembers> found = counted_members(lines, groups, false);
  for (size_t i = 0; i < groups.size(); ++i) {
    size_t count = found[i].members.size();
    if (json) {
      JsonLine()
          .string("group", groups[i])
          .number("members", static_cast<int64_t>(count))
          .print(out);
    } else {
      fprintf(out, "%s: %zu %s\n", listing_word(groups[i]).c_str(), count,
              count == 1 ? "member" : "members");
    }
  }
  return 0;
}

}  // namespace grelm_tool
