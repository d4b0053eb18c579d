// `grelm-entry check`: every line of a group file whose effect differs
// from how it looks.
#ifndef GRELM_TOOLS_CLI_CHECK_COMMAND_H
#define GRELM_TOOLS_CLI_CHECK_COMMAND_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace grelm_tool {

struct Finding {
  size_t line;  // 0: the file as a whole (who can read it), not one line
  bool warning;  // false: a note, a harmless oddity
  std::string text;
};

struct CheckReport {
  int error = 0;  // errno when the file could not be read
  size_t lines = 0;
  std::vector<Finding> findings;  // in line order
};

// The findings of the file's lines.
CheckReport check_group_file(const char* path);

// And, unless `reader` is null, whether the user named `reader` (the web
// server's) can read the file at `path`.
CheckReport check_group_file(const char* path, const char* reader);

// The findings of the group file at `path` (the fixed path when null),
// with whether `reader` can read it, on `out`, as PATH:LINE:
// warning|note: TEXT (PATH: warning|note: TEXT for the file as a whole),
// then a summary line. Returns
// the exit status: 0 with no warning, 1 with one, 2 when the file cannot
// be read (the message then goes to `err`). The findings are the answer,
// so they go to `out`. With `json`, each finding is an object,
// {"file":PATH,"line":N,"level":"warning"|"note","text":TEXT} ("line"
// left out for the file as a whole), and the summary one more,
// {"file":PATH,"lines":N,"warnings":N,"notes":N}.
// With `whole_lists`, a finding that names many lines names them all,
// not the first few.
CheckReport check_group_file(const char* path, const char* reader, bool whole_lists);

// `verbose`, or `json`, asks for the whole lists.
int check_command(const char* path, const char* reader, bool json, bool verbose, FILE* out,
                  FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_CHECK_COMMAND_H
