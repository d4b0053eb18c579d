// SPDX-License-Identifier: Apache-2.0
#include "cli/check_command.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "check/check.h"
#include "cli/group_file_path.h"
#include "cli/standard_input_copy.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {

// Settles which path to read and which reader to judge by, lets check_group_file collect the
// findings, then prints them and counts the warnings in one pass. The count decides the exit
// status.
int check_command(const char* path, const char* reader, bool json, bool verbose, FILE* out,
                  FILE* err) {
  const char* file = group_file_path(path);
  // Piped in, the file has no place of its own to judge: its lines alone.
  StandardInputCopy input;
  const char* read = file;
  if (strcmp(file, "-") == 0) {
    // `input` is declared outside this block so that it outlives the check, which reads the copy
    // by its path.
    if (int error = input.read_all(); error != 0) return cannot_read(err, file, error);
    read = input.path().c_str();
    reader = nullptr;
  }
  CheckReport report = check_group_file(read, reader, verbose || json);
  // The message names `file`, not `read`, so piped input is reported as "-" and not by the path of
  // the copy.
  if (report.error != 0) return cannot_read(err, file, report.error);
  // The backup beside the file is part of its place, as its reader is.
  std::string wider = reader != nullptr ? wider_backup(file) : "";
  if (!wider.empty()) report.findings.insert(report.findings.begin(), {0, true, std::move(wider)});
  std::string shown = escaped(file);
  size_t warnings = 0;
  for (const Finding& f : report.findings) {
    warnings += f.warning;
    const char* level = f.warning ? "warning" : "note";
    if (json) {
      print_json_diagnostic(out, "finding", file, f.line, level, f.text);
    } else if (f.line == 0) {
      fprintf(out, "%s: %s: %s\n", shown.c_str(), level, f.text.c_str());
    } else {
      fprintf(out, "%s:%zu: %s: %s\n", shown.c_str(), f.line, level, f.text.c_str());
    }
  }
  // Each finding is a warning or a note: with 5 findings and 2 warnings, 3 are notes.
  size_t notes = report.findings.size() - warnings;
  if (json) {
    JsonLine()
        .string("type", "summary")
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
