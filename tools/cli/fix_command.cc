// SPDX-License-Identifier: Apache-2.0
#include "cli/fix_command.h"

#include "cli/group_file_path.h"

namespace grelm_tool {

// Gives replace_whole_file a job whose callback runs repair_file over the old bytes and hands back
// the new bytes, the steps and the notes. It opens and writes nothing itself, and the exit status
// is the one that call returns.
int fix_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err) {
  WholeFileJob job;
  job.command = "fix";
  job.file = group_file_path(path);
  job.unchanged = "no line needs a repair";
  job.making = "repairing the lines";
  job.make = [&](const std::string&, const std::string& old, NewFile* made) {
    Repaired repaired = repair_file(old);
    for (const RepairNote& note : repaired.notes) made->notes.emplace_back(note.line, note.text);
    made->bytes = std::move(repaired.file);
    made->steps = std::move(repaired.steps);
    return -1;
  };
  return replace_whole_file(job, options, out, err).status;
}

}  // namespace grelm_tool
