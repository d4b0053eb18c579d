// SPDX-License-Identifier: Apache-2.0
// The answers for many users from one walk over the group file: the
// groups that the lookup gives each, the lines that list each, and the
// near-miss hints, so that `groups` for a thousand users reads the file
// once rather than a thousand times.
#ifndef GRELM_TOOLS_CHECK_USERS_WALK_H
#define GRELM_TOOLS_CHECK_USERS_WALK_H

#include <cstddef>
#include <string>
#include <vector>

#include "check/near_misses.h"

namespace grelm_tool {

struct UserLines {
  std::vector<std::string> groups;  // of its listing lines, in file order, at most kMaxGroups
  std::vector<size_t> lines;        // every line that lists it
  std::vector<NearMiss> hints;      // as near_misses() gives them
};

struct UsersWalk {
  int error = 0;         // the errno of the fault that stopped the reading, or 0
  bool changed = false;  // the file changed during each of the readings
  std::vector<UserLines> users;  // in the order asked
};

// The walk for `users`, over the file at `path`. A file that changes while
// it is read (its size, modification time or identity moves) is read
// again, as the lookup does, as many times as the lookup would.
UsersWalk walk_for_users(const char* path, const std::vector<std::string>& users);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_USERS_WALK_H
