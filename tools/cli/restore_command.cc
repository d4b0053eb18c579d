// SPDX-License-Identifier: Apache-2.0
#include "cli/restore_command.h"

#include <string>

#include "cli/group_file_path.h"

namespace grelm_tool {

int restore_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err) {
  WholeFileJob job;
  job.command = "restore";
  job.file = group_file_path(path);
  job.unchanged = "the backup holds what the file holds";
  Voice voice(job.file, out, err, options.json);
  // Read under the lock, so that no edit replaces the backup between.
  job.make = [&](const std::string&, const std::string&, NewFile* made) {
    return read_backup_source(voice, &made->bytes);
  };
  return replace_whole_file(job, options, out, err).status;
}

}  // namespace grelm_tool
