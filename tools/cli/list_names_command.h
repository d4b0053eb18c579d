// SPDX-License-Identifier: Apache-2.0
// The group names that start with a prefix, for the shell's completion:
// bounded, in one walk over the file, and only names that print as they
// are, so that the shell gets words and the terminal no control bytes.
#ifndef GRELM_TOOLS_CLI_LIST_NAMES_COMMAND_H
#define GRELM_TOOLS_CLI_LIST_NAMES_COMMAND_H

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace grelm_tool {

// The most names that one listing prints.
inline constexpr size_t kMostListedNames = 1000;

// Prints on `out` each group name of the file (the fixed one without
// `path`) that starts with `prefix`, once, in the order of its first
// line, one a line, at most kMostListedNames of them. A name that is
// empty or that escaped() would change (a control byte, a backslash,
// bytes that are not UTF-8) is left out. Returns 0, or 2 when the file
// cannot be read.
int list_names_command(const char* path, std::string_view prefix, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_LIST_NAMES_COMMAND_H
