// SPDX-License-Identifier: Apache-2.0
// What `edit`, `fix` and `import` share: the group file resolved and
// locked (held to the end, so that other editors wait), read whole, made
// anew by the command, the change shown user by user with the new file's
// warnings, then, once asked (or --yes), replaced through the same
// temporary file and checks as `add` and `remove`; or with --dry-run shown
// as a diff.
#ifndef GRELM_TOOLS_WHOLE_WHOLE_FILE_H
#define GRELM_TOOLS_WHOLE_WHOLE_FILE_H

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "replace/replace.h"
#include "whole/line_diff.h"
#include "whole/progress.h"

namespace grelm_tool {

struct WholeFileOptions {
  bool yes = false;      // write without asking
  bool dry_run = false;  // print the diff, write nothing
  bool break_hard_links = false;
  int lock_wait_seconds = kLockWaitSeconds;
  bool json = false;       // JSON Lines on `out` in place of the text
  bool diff = false;       // after writing, the diff on `out`
  bool exit_code = false;  // a dry run that would change something ends kWouldChangeStatus
  std::string audit_note;  // --audit-note
  bool progress_note = false;  // `err` is a terminal, where a progress note may show
  // Where the command keeps its progress note, from before the work that
  // it does ahead of this road; null: the road keeps its own.
  Progress* progress = nullptr;
};

// The new file, as a command makes it from the old.
struct NewFile {
  std::string bytes;
  std::vector<DiffStep> steps;  // for the diff; empty: the shortest
  // What the command notes of the old file's lines as it makes the new:
  // "PATH:LINE: note: TEXT", told before the change.
  std::vector<std::pair<size_t, std::string>> notes;
};

struct WholeFileJob {
  const char* command = "";    // its name, for the audit trail
  const char* file = "";       // the group file's path
  bool needs_file = true;      // false: a missing file is made
  const char* unchanged = "";  // after "nothing to change: "
  const char* making = "making the new file";  // what `make` does, for the progress note
  // Makes the new file from `old` (empty where the file is missing), for
  // the file named `base` in its directory, the path's links followed.
  // Returns -1 to go on, or the exit status to end with, nothing written.
  std::function<int(const std::string& base, const std::string& old, NewFile* made)> make;
  // Where the administrator, asked to write and saying no, may have the
  // new file made once more from itself (edit's editor run again on it):
  // returns as `make` does. Null where no one is asked what now.
  std::function<int(NewFile* made)> make_again;
};

enum class WholeOutcome {
  kWritten,     // in place, though a later step may have failed (status 3)
  kUnchanged,   // the new file is the old one
  kDeclined,    // the administrator said no
  kNotWritten,  // refused, a fault, or a dry run
};

struct WholeResult {
  int status;  // the exit status, as for `add` and `remove`
  WholeOutcome outcome;
};

WholeResult replace_whole_file(const WholeFileJob& job, const WholeFileOptions& options, FILE* out,
                               FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_WHOLE_FILE_H
