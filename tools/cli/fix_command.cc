#include "cli/fix_command.h"

#include "cli/group_file_path.h"
#include "text/escape.h"

namespace grelm_tool {

int fix_command(const char* path, const WholeFileOptions& options, FILE* out, FILE* err) {
  std::string shown = escaped(group_file_path(path));
  WholeFileJob job;
  job.command = "fix";
  job.file = group_file_path(path);
  job.unchanged = "no line needs a repair";
  job.make = [&](const std::string&, const std::string& old, NewFile* made) {
    Repaired repaired = repair_file(old);
    for (const RepairNote& note : repaired.notes) {
      fprintf(err, "%s:%zu: note: %s\n", shown.c_str(), note.line, note.text.c_str());
    }
    made->bytes = std::move(repaired.file);
    made->steps = std::move(repaired.steps);
    return -1;
  };
  return replace_whole_file(job, options, out, err).status;
}

}  // namespace grelm_tool
