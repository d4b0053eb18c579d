// SPDX-License-Identifier: Apache-2.0
// `assign` and `apply`: several line edits made as one, under one lock,
// each planned over the file as the edits before it leave it, every
// refusal found before anything is written, then one replacement, one
// backup and one audit record for them all.
#ifndef GRELM_TOOLS_CLI_EDIT_SEQUENCE_H
#define GRELM_TOOLS_CLI_EDIT_SEQUENCE_H

#include <cstdio>
#include <string>
#include <vector>

#include "cli/line_edit_commands.h"
#include "edit/edit.h"

namespace grelm_tool {

// One operation of a sequence: a line edit, or "this user in exactly these
// groups" (taken off every other group's lines, added where missing).
struct Operation {
  EditRequest request;  // unless `assign`
  bool assign = false;
  std::string user;                 // assign
  std::vector<std::string> groups;  // assign: distinct
};

// Runs `operations` on the file at `path` (the fixed path when null) as one
// edit, logged as `command`. `numbered`: each refusal and change names its
// operation's index. Returns the exit status as line_edit_command() does;
// any operation refused, nothing is written.
int edit_sequence_command(const char* path, std::vector<Operation> operations,
                          const char* command, bool numbered, const EditOptions& options,
                          FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_EDIT_SEQUENCE_H
