// SPDX-License-Identifier: Apache-2.0
// The `grelm-entry` command, callable in-process so that the tests (and
// the sanitizer and valgrind runs) exercise it whole.
#ifndef GRELM_TOOLS_CLI_H
#define GRELM_TOOLS_CLI_H

#include <cstdio>

namespace grelm_tool {

// Runs the command line `argv` (argv[0] is the program) writing to `out`
// and `err`, and returns the exit status: 0, 1 (a user in no group, or a
// warning), 2 (the file cannot be read, or a usage error).
// `err_at_terminal`: `err` reaches a terminal, where long work may show a
// progress note; a stream of its own may say nothing of where it goes.
int run(int argc, char** argv, FILE* out, FILE* err, bool err_at_terminal = false);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_H
