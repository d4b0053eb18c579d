// SPDX-License-Identifier: Apache-2.0
// The editing commands, `grelm-entry add`, `remove`, `set`, `delete` and
// `rename`: the group file changed for the users and the group named and
// for nobody else, and replaced whole.
#ifndef GRELM_TOOLS_CLI_LINE_EDIT_COMMANDS_H
#define GRELM_TOOLS_CLI_LINE_EDIT_COMMANDS_H

#include <cstdio>

#include "edit/edit.h"
#include "replace/replace.h"

namespace grelm_tool {

struct EditOptions {
  bool dry_run = false;           // print the change as a unified diff, write nothing
  bool break_hard_links = false;  // replace a file that has other names too
  ReplaceHooks hooks;             // for the tests
  int lock_wait_seconds = kLockWaitSeconds;
  bool json = false;       // JSON Lines on `out` in place of the text
  bool diff = false;       // after a real edit, its diff on `out`
  bool exit_code = false;  // a dry run that would change something ends kWouldChangeStatus
  bool absent_ok = false;  // remove, delete: no line or no file is nothing to change
  NewFileAccess new_file;  // where the file is missing and --create makes it
  std::string audit_note;  // --audit-note
};

// Runs `request` on the file at `path` (the fixed path when null). Prints
// one line per change on `out`, PATH:LINE: TEXT, and "nothing to change:
// ..." for each user that needs none. Returns the exit status: 0 done or
// nothing to do, 1 refused or a group with no line (why on `err`; nothing
// written; add and set make the group with `request.create`), 2 when the file
// cannot be read, written or locked, or changed meanwhile (the path and
// the reason on `err`; the old file stays), 3 when the new file is in
// place but a step after that failed (the reason on `err`), and with
// --dry-run --exit-code kWouldChangeStatus where the edit would write.
int line_edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                      FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_LINE_EDIT_COMMANDS_H
