#include "cli/groups_command.h"

#include <glib.h>

#include "check/check.h"
#include "cli/group_file_path.h"
#include "grelm_entry.h"
#include "lookup/group_file_source.h"
#include "read/group_file_lines.h"
#include "text/escape.h"
#include "text/json_lines.h"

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

int groups_command(const char* path, const std::vector<std::string>& users, bool json,
                   FILE* out, FILE* err) {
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
    bool none = groups == nullptr;
    std::vector<std::string> names;
    for (char** name = groups; !none && *name != nullptr; ++name) names.push_back(*name);
    grelm_entry_free_groups(groups);
    std::string reason;
    if (none) {
      status = 1;
      if (reason_known) reason = why_none(file, user, result);
    }
    if (json) {
      JsonLine answer;
      answer.string("user", user).strings("groups", names);
      if (!reason.empty()) answer.string("reason", reason);
      answer.print(out);
    } else {
      std::string line = listing_word(user) + ":";
      for (const std::string& name : names) line.append(" ").append(listing_word(name));
      if (none) line.append(" ").append(kNoneMarker);
      if (!reason.empty()) line += ": " + reason;
      fprintf(out, "%s\n", line.c_str());
    }
    // What the lookup turned away, whatever it gave: a user with some
    // groups may still miss one.
    for (const NearMiss& miss : near_misses(file, user)) {
      print_near_miss(json ? out : err, file, miss, json);
    }
  }
  return status;
}

}  // namespace grelm_tool
