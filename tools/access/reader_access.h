// SPDX-License-Identifier: Apache-2.0
// Whether the web server's user could open the group file for reading,
// decided from the permissions that the kernel applies to that user, not
// to the caller (who is often root, whom no permission stops).
#ifndef GRELM_TOOLS_ACCESS_READER_ACCESS_H
#define GRELM_TOOLS_ACCESS_READER_ACCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace grelm_tool {

struct Reader {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group the user is in, the primary one included
};

// The user named `name` from the system's user and group databases.
// Returns 0, ENOENT when there is no such user, or the errno of the lookup.
int find_reader(const std::string& name, Reader* reader);

// What stops `reader` from opening `path` for reading, following its
// links as that open would: "cannot read the file (owner root, group root,
// mode 0600)", "cannot enter /srv/private (...)", or "" when nothing does.
// Also "" where the walk itself fails (a missing file, a loop of links):
// reading the file reports that.
std::string what_stops_reader(const std::string& path, const Reader& reader);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_ACCESS_READER_ACCESS_H
