// SPDX-License-Identifier: Apache-2.0
// Where a writing command's words go: as text, the changes on standard
// output and the rest on standard error, as they always read; with
// --json, one object a line on standard output, each with its "type":
// "change", "access", "note", "error" and the closing "summary". The road
// speaks through it, and so does the command's part.
#ifndef GRELM_TOOLS_REPLACE_VOICE_H
#define GRELM_TOOLS_REPLACE_VOICE_H

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replace/fault.h"

namespace grelm_tool {

class Voice {
 public:
  Voice(const char* file, FILE* out, FILE* err, bool json);

  bool json() const { return json_; }
  FILE* out() const { return out_; }
  FILE* err() const { return err_; }
  const char* file() const { return file_; }
  const std::string& shown() const { return shown_; }  // the path, escaped

  // apply: the index in the plan of the operation spoken of next, which
  // its errors and changes name ("operation N: " in the text, "operation"
  // in the object); none for a single edit.
  void set_operation(std::optional<size_t> index) { operation_ = index; }

  // A change made or planned: "PATH:LINE: TEXT" on standard output.
  void change(size_t line, std::string_view text);
  // A user whose answer changes; in the text the command words it.
  void access(std::string_view user, const std::vector<std::string>& gained,
              const std::vector<std::string>& lost);
  // "TEXT" on standard output, as "nothing to change: ..." reads.
  void note_out(std::string_view text);
  // "grelm-entry: PATH: TEXT" on standard error.
  void note(std::string_view text);
  // "PATH:LINE: LEVEL: TEXT" (LEVEL "note" or "warning") on standard
  // error, without ":LINE" where `line` is 0.
  void finding(size_t line, const char* level, std::string_view text);
  // "grelm-entry: PATH: TEXT" on standard error, or the one error object;
  // returns `status`. `group` and `closest` go in the object where given.
  int error(const char* code, std::string_view text, int status, std::string_view group = {},
            const std::vector<std::string>& closest = {});
  // The same about one line: "grelm-entry: PATH:LINE: TEXT", or with
  // "line" in the object; `line` 0 is the file as a whole.
  int error_at(const char* code, size_t line, std::string_view text, int status);
  // A fault of a step, in the words of report_fault(); returns its status.
  int fault(const Fault& fault);
  // The closing object, JSON alone: whether the file was written, whether
  // this was a dry run, the backup's path where one was kept, and the
  // diff of what was written or would be.
  void summary(bool changed, bool dry_run, const std::optional<std::string>& backup,
               std::string_view diff);

 private:
  const char* file_;
  std::string shown_;
  FILE* out_;
  FILE* err_;
  bool json_;
  std::optional<size_t> operation_;
};

// The code of a fault: its own, else by what stands afterwards and errno.
const char* fault_code(const Fault& fault);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_VOICE_H
