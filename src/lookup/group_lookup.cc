// SPDX-License-Identifier: Apache-2.0
// Which groups of the web server's group file name a user.
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "lookup/group_file_source.h"
#include "grelm_entry.h"

namespace {

// Why a lookup gave no list, as errno tells it to the caller. Only a file
// read whole that lists the user nowhere gives 0: every "could not tell"
// has a value of its own, so that a caller under a deny rule never takes
// one for "not a member".
int errno_for_none(const grelm::LookupResult& found) {
  switch (found.status) {
    case grelm::LookupStatus::kNotListed:
      return 0;
    case grelm::LookupStatus::kTooMany:
      return ERANGE;
    case grelm::LookupStatus::kChanged:
      return ESTALE;
    case grelm::LookupStatus::kUnreadable:
    case grelm::LookupStatus::kListed:
      break;
  }
  if (grelm::is_not_regular_file(found.error)) {
    return S_ISDIR(grelm::file_type_of(found.error)) ? EISDIR : EINVAL;
  }
  // A fault whose cause was lost is still a fault.
  return found.error > 0 ? found.error : EIO;
}

}  // namespace

extern "C" char** grelm_entry_get_groups(const char* user) {
  if (user == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  grelm::LookupResult found = grelm::lookup_group_file(grelm::kGroupFilePath, user, strlen(user));
  // Set last, once the file is closed and every buffer released, so that
  // no close() or free() after the fault can overwrite it.
  if (found.groups == nullptr) errno = errno_for_none(found);
  return found.groups;
}

extern "C" void grelm_entry_free_groups(char** groups) { g_strfreev(groups); }
