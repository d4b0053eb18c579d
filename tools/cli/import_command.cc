// SPDX-License-Identifier: Apache-2.0
#include "cli/import_command.h"

#include <string>

#include "cli/group_file_path.h"
#include "text/escape.h"

namespace grelm_tool {

// Converts the source into memory first and only then lets replace_whole_file put the result in
// place, so a source that is refused or unreadable ends the command before the group file is
// touched.
int import_command(const char* path, const char* from, ImportFormat format,
                   const WholeFileOptions& options, FILE* out, FILE* err) {
  std::string converted;
  Voice source(from, out, err, options.json);
  Progress progress(err, options.progress_note, escaped(from));
  progress.phase("converting");
  int status = format == ImportFormat::kHtgroup ? read_htgroup_source(source, &converted)
                                                : read_own_source(source, &converted);
  progress.clear();
  // A negative status means the conversion went through; 0 or more is an exit status.
  if (status >= 0) return status;
  WholeFileOptions with_progress = options;
  with_progress.progress = &progress;
  WholeFileJob job;
  job.command = "import";
  job.file = group_file_path(path);
  job.needs_file = false;
  job.unchanged = "the file already holds these groups";
  // The old content is ignored. `converted` is captured by reference and copied, so it stays
  // intact if the callback runs again.
  job.make = [&](const std::string&, const std::string&, NewFile* made) {
    made->bytes = converted;
    return -1;
  };
  return replace_whole_file(job, with_progress, out, err).status;
}

}  // namespace grelm_tool
