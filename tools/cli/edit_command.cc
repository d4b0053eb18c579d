// SPDX-License-Identifier: Apache-2.0
#include "cli/edit_command.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/group_file_path.h"
#include "text/escape.h"

namespace grelm_tool {

// Joins a private copy, the user's editor and the whole-file replacement. The job handed to
// replace_whole_file() has two callbacks: `make` fills the copy and opens the editor, and
// `make_again` opens it once more on the copy as it was left. Both end in edit_copy, which returns
// -1 when the new bytes are ready and otherwise the exit status. `edited` and `original` outlive
// the callbacks, so the end can tell whether there is work to keep.
int edit_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err) {
  PrivateCopy copy;
  // The editor's time is the administrator's, not the command's work.
  Progress progress(err, options.progress_note, escaped(group_file_path(path)));
  bool edited = false;
  std::string original;  // the file as it was read, which the copy began as
  // The editor on the copy as it stands, and the copy read back.
  auto edit_copy = [&](NewFile* made) {
    progress.restart();
    fflush(out);
    fflush(err);
    std::string command = chosen_editor();
    EditorRun run = run_editor(command, copy.path());
    progress.restart();
    progress.phase("reading the edited copy");
    // Read even when the editor failed, so that `edited` is right and changes saved before the
    // failure can still be kept.
    int error = copy.read(&made->bytes);
    progress.clear();
    edited = error == 0 && made->bytes != original;
    if (!run.succeeded()) {
      fprintf(err, "grelm-entry: the editor %s %s; nothing written\n", quoted(command).c_str(),
              run.failure().c_str());
      return 1;
    }
    // A negative result is no errno value, so it gets its own message and must be tested before
    // strerror() is used.
    if (error < 0) {
      fprintf(err,
              "grelm-entry: %s: the private directory was moved or replaced while the editor "
              "ran, so its copy is not read; nothing written\n",
              escaped(copy.directory()).c_str());
      return 2;
    }
    if (error != 0) {
      fprintf(err, "grelm-entry: %s: cannot read the edited copy: %s; nothing written\n",
              escaped(copy.path()).c_str(), strerror(error));
      return 2;
    }
    return -1;
  };
  WholeFileJob job;
  job.command = "edit";
  job.file = group_file_path(path);
  job.needs_file = false;
  job.unchanged = "the edit changed nothing";
  job.making = "copying the file for the editor";
  job.make = [&](const std::string& base, const std::string& old, NewFile* made) {
    std::string what;
    std::vector<std::string> notes;
    int copied = copy.make(base, old, &what, &notes);
    progress.clear();
    for (const std::string& note : notes) fprintf(err, "grelm-entry: %s\n", note.c_str());
    if (copied != 0 || !copy.ready()) {
      // With 0 here the copy is still not ready, and `what` is the whole message; otherwise
      // `copied` is an errno value that explains it.
      if (copied == 0) {
        fprintf(err, "grelm-entry: %s\n", what.c_str());
      } else {
        fprintf(err, "grelm-entry: %s: %s\n", what.c_str(), strerror(copied));
      }
      return 2;
    }
    // Set before the editor runs, because edit_copy compares what it reads back with it.
    original = old;
    return edit_copy(made);
  };
  // Said no to, the edit may go back to the editor as it stands.
  job.make_again = edit_copy;
  WholeFileOptions with_progress = options;
  with_progress.progress = &progress;
  WholeResult result = replace_whole_file(job, with_progress, out, err);
  if (edited && result.outcome == WholeOutcome::kNotWritten) {
    copy.keep();
    fprintf(err, "grelm-entry: the edit is kept in %s\n", escaped(copy.path()).c_str());
  }
  return result.status;
}

}  // namespace grelm_tool
