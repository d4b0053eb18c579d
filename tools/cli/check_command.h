// SPDX-License-Identifier: Apache-2.0
// `grelm-entry check`: every line of a group file whose effect differs
// from how it looks, as the diagnosis finds them, printed.
#ifndef GRELM_TOOLS_CLI_CHECK_COMMAND_H
#define GRELM_TOOLS_CLI_CHECK_COMMAND_H

#include <cstdio>

namespace grelm_tool {

// The findings of the group file at `path` (the fixed path when null, "-"
// for standard input, whose lines alone are checked), with whether
// `reader` can read it and whether its backup is wider (neither where
// `reader` is null), on `out`, as PATH:LINE:
// warning|note: TEXT (PATH: warning|note: TEXT for the file as a whole),
// then a summary line. Returns
// the exit status: 0 with no warning, 1 with one, 2 when the file cannot
// be read (the message then goes to `err`). The findings are the answer,
// so they go to `out`. With `json`, each finding is an object,
// {"file":PATH,"line":N,"level":"warning"|"note","text":TEXT} ("line"
// left out for the file as a whole), and the summary one more,
// {"file":PATH,"lines":N,"warnings":N,"notes":N}. A group or user on
// many lines is one finding that names the first few of them; `verbose`,
// or `json`, names them all.
int check_command(const char* path, const char* reader, bool json, bool verbose, FILE* out,
                  FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_CHECK_COMMAND_H
