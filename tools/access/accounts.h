// SPDX-License-Identifier: Apache-2.0
// The system's user and group databases, through the reentrant calls: the
// names that messages give owners and ACL entries.
#ifndef GRELM_TOOLS_ACCESS_ACCOUNTS_H
#define GRELM_TOOLS_ACCESS_ACCOUNTS_H

#include <sys/types.h>

#include <string>

namespace grelm_tool {

// The user's or group's name, or its number when the database has none.
std::string user_name(uid_t uid);
std::string group_name(gid_t gid);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_ACCESS_ACCOUNTS_H
