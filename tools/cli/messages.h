// What the commands that read the group file (groups, check and members)
// say when they cannot.
#ifndef GRELM_TOOLS_CLI_MESSAGES_H
#define GRELM_TOOLS_CLI_MESSAGES_H

#include <cstdio>

namespace grelm_tool {

// "grelm-entry: PATH: REASON" on `err`; returns the exit status, 2.
// `error` is an errno, or grelm::not_regular_file() of what is there.
int cannot_read(FILE* err, const char* path, int error);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MESSAGES_H
