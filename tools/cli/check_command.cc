#include "cli/check_command.h"

#include <cstdint>
#include <string>

#include "check/check.h"
#include "cli/group_file_path.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {

int check_command(const char* path, const char* reader, bool json, bool verbose, FILE* out,
                  FILE* err) {
  const char* file = group_file_path(path);
  CheckReport report = check_group_file(file, reader, verbose || json);
  if (report.error != 0) return cannot_read(err, file, report.error);
  if (std::string wider = wider_backup(file); !wider.empty()) {
    report.findings.insert(report.findings.begin(), {0, true, std::move(wider)});
  }
  std::string shown = escaped(file);
  size_t warnings = 0;
  for (const Finding& f : report.findings) {
    warnings += f.warning;
    const char* level = f.warning ? "warning" : "note";
    if (json) {
      print_json_diagnostic(out, file, f.line, level, f.text);
    } else if (f.line == 0) {
      fprintf(out, "%s: %s: %s\n", shown.c_str(), level, f.text.c_str());
    } else {
      fprintf(out, "%s:%zu: %s: %s\n", shown.c_str(), f.line, level, f.text.c_str());
    }
  }
  size_t notes = report.findings.size() - warnings;
  if (json) {
    JsonLine()
        .string("file", file)
        .number("lines", static_cast<int64_t>(report.lines))
        .number("warnings", static_cast<int64_t>(warnings))
        .number("notes", static_cast<int64_t>(notes))
        .print(out);
  } else {
    fprintf(out, "%s: %zu %s, %zu %s, %zu %s\n", shown.c_str(), report.lines,
            report.lines == 1 ? "line" : "lines", warnings, warnings == 1 ? "warning" : "warnings",
            notes, notes == 1 ? "note" : "notes");
  }
  return warnings > 0 ? 1 : 0;
}

}  // namespace grelm_tool
