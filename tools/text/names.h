// SPDX-License-Identifier: Apache-2.0
// The names that the commands take as names: a user name that a request
// can carry and that the lookup can match as typed (which `add` and
// `remove` accept, and which `members` lists as a member), and a group
// name that can stand before a line's first colon and be required as it
// reads.
#ifndef GRELM_TOOLS_TEXT_NAMES_H
#define GRELM_TOOLS_TEXT_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grelm_tool {

// Why `user` cannot be given to an editing command, or "" when it can.
// The name is quoted whole, or its first `shown` bytes (quoted_prefix()).
std::string user_name_refusal(std::string_view user, size_t shown = SIZE_MAX);

// Why `group` cannot, or "".
std::string group_name_refusal(std::string_view group, size_t shown = SIZE_MAX);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_TEXT_NAMES_H
