// SPDX-License-Identifier: Apache-2.0
// The groups that a file has lines for, for the commands that must tell a
// group with no line from an empty one, and name the closest when a
// name is mistyped.
#ifndef GRELM_TOOLS_READ_GROUP_NAMES_H
#define GRELM_TOOLS_READ_GROUP_NAMES_H

#include <string>
#include <vector>

namespace grelm_tool {

// The name of every line with a colon of the file open at `fd`, read
// from its start, each once, in the order of its first line; `names` is
// cleared first. Returns 0, or the errno of the fault that stopped the
// reading.
int group_names(int fd, std::vector<std::string>* names);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_READ_GROUP_NAMES_H
