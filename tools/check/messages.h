// SPDX-License-Identifier: Apache-2.0
// What the commands say when they cannot read the group file, or find no
// line for a group.
#ifndef GRELM_TOOLS_CHECK_MESSAGES_H
#define GRELM_TOOLS_CHECK_MESSAGES_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

// "grelm-entry: PATH: REASON" on `err`; returns the exit status, 2.
// `error` is an errno, or grelm::not_regular_file() of what is there.
int cannot_read(FILE* err, const char* path, int error);
// REASON alone.
std::string cannot_read_text(int error);

// "no group NAME in the file", and the closest of `names` where some are
// near: for a group that a command was given and the file has no line for.
std::string no_such_group(std::string_view group, const std::vector<std::string>& names);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CHECK_MESSAGES_H
