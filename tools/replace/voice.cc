// SPDX-License-Identifier: Apache-2.0
#include "replace/voice.h"

#include <cerrno>
#include <cstring>

#include "replace/fault_report.h"
#include "text/escape.h"
#include "text/json_lines.h"

namespace grelm_tool {
namespace {

// An absent index leaves the key out altogether. Index 0 still counts as one, because the optional
// is tested and not its value.
void add_operation(JsonLine& object, std::optional<size_t> operation) {
  if (operation) object.number("operation", static_cast<int64_t>(*operation));
}

std::string with_operation(std::optional<size_t> operation, std::string_view text) {
  if (!operation) return std::string(text);
  return "operation " + std::to_string(*operation) + ": " + std::string(text);
}

}  // namespace

// The order decides the code. A creation race carries EEXIST from the rename, which would end as
// an I/O error if errno were looked at first. A fault after the swap, such as EACCES on removing
// the old file, must report that the new file is in place, not a permission refusal.
const char* fault_code(const Fault& fault) {
  if (fault.code != nullptr) return fault.code;
  if (fault.kind == Fault::Kind::kCreatedMeanwhile) return error_code::kChangedMeanwhile;
  if (fault.replaced()) return error_code::kIncomplete;
  if (fault.error == ENOENT) return error_code::kMissingFile;
  if (fault.error == EACCES || fault.error == EPERM) return error_code::kPermission;
  return error_code::kIoError;
}

// The pointer `file` is kept, not copied, so the string must outlive the object. The text form
// prints the path escaped once here; the JSON objects are given the raw path.
Voice::Voice(const char* file, FILE* out, FILE* err, bool json)
    : file_(file), shown_(escaped(file)), out_(out), err_(err), json_(json) {}

void Voice::change(size_t line, std::string_view text) {
  if (!json_) {
    // A string_view need not end in a null byte, so the length is passed as the precision, which
    // printf takes as an int.
    fprintf(out_, "%s:%zu: %.*s\n", shown_.c_str(), line, static_cast<int>(text.size()),
            text.data());
    return;
  }
  JsonLine object;
  object.string("type", "change").string("file", file_);
  add_operation(object, operation_);
  object.number("line", static_cast<int64_t>(line)).string("text", text).print(out_);
}

void Voice::access(std::string_view user, const std::vector<std::string>& gained,
                   const std::vector<std::string>& lost) {
  if (!json_) return;
  JsonLine object;
  object.string("type", "access").string("file", file_).string("user", user);
  object.strings("gained", gained).strings("lost", lost).print(out_);
}

void Voice::note_out(std::string_view text) {
  if (!json_) {
    fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    return;
  }
  JsonLine object;
  object.string("type", "note").string("file", file_).string("text", text).print(out_);
}

void Voice::note(std::string_view text) {
  if (!json_) {
    fprintf(err_, "grelm-entry: %s: %.*s\n", shown_.c_str(), static_cast<int>(text.size()),
            text.data());
    return;
  }
  // With JSON this goes to standard output like every other object, and is the same object that
  // note_out() prints.
  JsonLine object;
  object.string("type", "note").string("file", file_).string("text", text).print(out_);
}

void Voice::finding(size_t line, const char* level, std::string_view text) {
  if (!json_) {
    if (line != 0) {
      fprintf(err_, "%s:%zu: %s: %.*s\n", shown_.c_str(), line, level,
              static_cast<int>(text.size()), text.data());
    } else {
      fprintf(err_, "%s: %s: %.*s\n", shown_.c_str(), level, static_cast<int>(text.size()),
              text.data());
    }
    return;
  }
  // The type is "note" here too; the added "level" tells a finding from a plain note.
  JsonLine object;
  object.string("type", "note").string("file", file_);
  if (line != 0) object.number("line", static_cast<int64_t>(line));
  object.string("level", level).string("text", text).print(out_);
}

int Voice::error(const char* code, std::string_view text, int status, std::string_view group,
                 const std::vector<std::string>& closest) {
  // Both forms use this text, so the JSON error names the operation twice: for index 2, in the
  // words "operation 2: ..." and as the number 2.
  std::string said = with_operation(operation_, text);
  if (!json_) {
    fprintf(err_, "grelm-entry: %s: %s\n", shown_.c_str(), said.c_str());
    return status;
  }
  JsonLine object;
  object.string("type", "error").string("code", code).string("file", file_).string("text", said);
  add_operation(object, operation_);
  if (!group.empty()) object.string("group", group);
  if (!closest.empty()) object.strings("closest", closest);
  object.print(out_);
  return status;
}

int Voice::error_at(const char* code, size_t line, std::string_view text, int status) {
  // Handed over before the operation is put in front, since error() does that itself and the
  // prefix would otherwise appear twice.
  if (line == 0) return error(code, text, status);
  std::string said = with_operation(operation_, text);
  if (!json_) {
    fprintf(err_, "grelm-entry: %s:%zu: %s\n", shown_.c_str(), line, said.c_str());
    return status;
  }
  JsonLine object;
  object.string("type", "error").string("code", code).string("file", file_);
  add_operation(object, operation_);
  object.number("line", static_cast<int64_t>(line)).string("text", said).print(out_);
  return status;
}

// As text, both the words and the status come from report_fault(). As JSON, the errno's
// description is appended only where there is one, and the status is 3 once the new file is in
// place, else 2.
int Voice::fault(const Fault& fault) {
  if (!json_) return report_fault(err_, file_, fault);
  std::string text = fault.what;
  if (fault.error != 0) text += std::string(": ") + strerror(fault.error);
  return error(fault_code(fault), text, fault.replaced() ? 3 : 2);
}

void Voice::summary(bool changed, bool dry_run, const std::optional<std::string>& backup,
                    std::string_view diff) {
  if (!json_) return;
  JsonLine object;
  object.string("type", "summary").string("file", file_);
  object.boolean("changed", changed).boolean("dry_run", dry_run);
  // The key is present either way, null standing for no backup.
  if (backup) {
    object.string("backup", *backup);
  } else {
    object.null("backup");
  }
  object.string("diff", diff).print(out_);
}

}  // namespace grelm_tool
