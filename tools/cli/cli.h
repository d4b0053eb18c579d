// The `grelm-entry` command, callable in-process so that the tests (and
// the sanitizer and valgrind runs) exercise it whole.
#ifndef GRELM_TOOLS_CLI_H
#define GRELM_TOOLS_CLI_H

#include <cstdio>

namespace grelm_tool {

// Runs the command line `argv` (argv[0] is the program) writing to `out`
// and `err`, and returns the exit status: 0, 1 (a user in no group, or a
// warning), 2 (the file cannot be read, or a usage error).
int run(int argc, char** argv, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_H
