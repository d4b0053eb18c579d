// SPDX-License-Identifier: Apache-2.0
// The administrator's editor, run on a file as vipw and git run it:
// $VISUAL, else $EDITOR, else vi, through the shell, so that an editor
// given with its own arguments works, with the file's path handed over as
// an argument the shell never parses. The editor has the terminal; the
// command ignores the interrupt and quit keys until it ends.
#ifndef GRELM_TOOLS_WHOLE_EDITOR_H
#define GRELM_TOOLS_WHOLE_EDITOR_H

#include <string>

namespace grelm_tool {

// The editor's command, as the environment gives it.
std::string chosen_editor();

struct EditorRun {
  int error = 0;   // errno where it could not be started or waited for
  int status = 0;  // its wait status
  bool succeeded() const;
  // "exited with status N", "was killed by signal N", or the error.
  std::string failure() const;
};

EditorRun run_editor(const std::string& command, const std::string& path);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_EDITOR_H
