#include "groups_command.h"

#include <glib.h>

#include <cstring>

#include "escape.h"
#include "group_file.h"
#include "group_file_lines.h"
#include "grelm_entry.h"

namespace grelm_tool {
namespace {

// A group name as one word of the listing: quoted where it is empty or
// holds a blank, so that every name shows where it starts and ends.
std::string word(std::string_view name) {
  if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return quoted(name);
  return escaped(name);
}

std::string why_none(const char* path, const std::string& user,
                     const grelm::LookupResult& result) {
  if (!grelm::can_be_member(user.data(), user.size())) {
    return "an empty name, or one holding a comma or line feed, is never a member";
  }
  if (result.status == grelm::LookupStatus::kNotListed) return "not listed";
  if (result.status != grelm::LookupStatus::kTooMany) return "";
  std::string lines;
  size_t count = 0;
  for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (!lists(line, user)) return;
    lines += (count++ ? ", " : "") + std::to_string(number);
  });
  return "listed by " + std::to_string(count) + " lines (" + lines + "), more than " +
         std::to_string(grelm::kMaxGroups);
}

}  // namespace

int groups_command(const char* path, const std::vector<std::string>& users, FILE* out,
                   FILE* err) {
  const char* file = path ? path : grelm::kGroupFilePath;
  int status = 0;
  for (const std::string& user : users) {
    // The answer is the library's; the reason for none is worked out from
    // the same file by the same code.
    grelm::LookupResult result = grelm::lookup_group_file(file, user.data(), user.size());
    char** groups = result.groups;
    bool listed_here = groups != nullptr;
    if (path == nullptr) {
      g_strfreev(groups);
      groups = grelm_entry_get_groups(user.c_str());
    }
    if (result.status == grelm::LookupStatus::kUnreadable && groups == nullptr) {
      fprintf(err, "grelm-entry: %s: %s\n", escaped(file).c_str(), strerror(result.error));
      return 2;
    }
    std::string line = escaped(user) + ":";
    if (groups != nullptr) {
      for (char** name = groups; *name != nullptr; ++name) line += " " + word(*name);
    } else {
      status = 1;
      line += " (none)";
      if (!listed_here) {  // else the file changed between the two reads
        std::string reason = why_none(file, user, result);
        if (!reason.empty()) line += ": " + reason;
      }
    }
    fprintf(out, "%s\n", line.c_str());
    grelm_entry_free_groups(groups);
  }
  return status;
}

}  // namespace grelm_tool
