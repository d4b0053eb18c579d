#include "cli/groups_command.h"

#include <glib.h>

#include "cli/group_file_path.h"
#include "cli/messages.h"
#include "cli/near_misses.h"
#include "grelm_entry.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

std::string why_none(const char* path, const std::string& user,
                     const grelm::LookupResult& result) {
  if (!grelm::can_be_member(user.data(), user.size())) {
    return "an empty name, or one holding a comma or line feed, is never a member";
  }
  if (result.status == grelm::LookupStatus::kNotListed) return "not listed";
  if (result.status == grelm::LookupStatus::kChanged) return "the file changed while it was read";
  if (result.status != grelm::LookupStatus::kTooMany) return "";
  std::vector<size_t> lines;
  for_each_line(path, [&](size_t number, const grelm::GroupLine& line) {
    if (lists(line, user)) lines.push_back(number);
  });
  return "listed by " + std::to_string(lines.size()) + " lines (" + line_list(lines) +
         "), more than " + std::to_string(grelm::kMaxGroups);
}

}  // namespace

int groups_command(const char* path, const std::vector<std::string>& users, FILE* out,
                   FILE* err) {
  const char* file = group_file_path(path);
  int status = 0;
  for (const std::string& user : users) {
    // With --file the lookup's own code answers; without, the library
    // does, and only when it gives none is the same file read again, by
    // the same code, for the reason.
    grelm::LookupResult result;
    char** groups;
    bool reason_known = true;
    if (path != nullptr) {
      result = grelm::lookup_group_file(file, user.data(), user.size());
      groups = result.groups;
    } else {
      groups = grelm_entry_get_groups(user.c_str());
      if (groups == nullptr) {
        result = grelm::lookup_group_file(file, user.data(), user.size());
        // A list now means the file changed between the two reads.
        reason_known = result.groups == nullptr;
        g_strfreev(result.groups);
      }
    }
    if (result.status == grelm::LookupStatus::kUnreadable && groups == nullptr) {
      return cannot_read(err, file, result.error);
    }
    std::string line = escaped(user) + ":";
    if (groups != nullptr) {
      for (char** name = groups; *name != nullptr; ++name) line += " " + listing_word(*name);
    } else {
      status = 1;
      line += " (none)";
      if (reason_known) {
        std::string reason = why_none(file, user, result);
        if (!reason.empty()) line += ": " + reason;
      }
    }
    fprintf(out, "%s\n", line.c_str());
    grelm_entry_free_groups(groups);
    // What the lookup turned away, whatever it gave: a user with some
    // groups may still miss one.
    std::string shown = escaped(file);
    for (const NearMiss& miss : near_misses(file, user)) {
      print_near_miss(out, shown, miss);
    }
  }
  return status;
}

}  // namespace grelm_tool
