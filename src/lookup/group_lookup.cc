// Which groups of the web server's group file name a user.
#include <glib.h>

#include <cstring>

#include "lookup/group_file_source.h"
#include "grelm_entry.h"

extern "C" char** grelm_entry_get_groups(const char* user) {
  if (user == nullptr) return nullptr;
  return grelm::lookup_group_file(grelm::kGroupFilePath, user, strlen(user)).groups;
}

extern "C" void grelm_entry_free_groups(char** groups) { g_strfreev(groups); }
