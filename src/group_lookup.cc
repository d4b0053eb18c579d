// Which groups of the web server's group file name a user.
#include <glib.h>

#include <cstring>

#include "group_scan.h"
#include "grelm_entry.h"
#include "read_file.h"

namespace {
constexpr char kGroupFile[] = "/etc/apache2/group_auth";
}  // namespace

extern "C" char** grelm_entry_get_groups(const char* user) {
  if (user == nullptr || *user == '\0') return nullptr;
  char* contents;
  size_t size;
  if (!grelm::read_file(kGroupFile, &contents, &size)) return nullptr;
  char** groups = grelm::scan_groups(contents, size, user, strlen(user));
  g_free(contents);
  return groups;
}

extern "C" void grelm_entry_free_groups(char** groups) { g_strfreev(groups); }
