#include "whole/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audit/audit.h"
#include "check/check.h"
#include "io/retry_interrupted.h"
#include "replace/fault_report.h"
#include "replace/hard_links.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The new file's warnings, as `check` gives them, before anything is
// written: its bytes are checked in memory, under the name they will have.
void print_new_file_warnings(const std::string& shown, const std::string& bytes, FILE* err) {
  int fd = memfd_create("grelm-entry-new", MFD_CLOEXEC);
  int error = fd < 0 ? errno : grelm::write_full(fd, bytes.data(), bytes.size());
  CheckReport report;
  if (error == 0) {
    report = check_group_file(("/proc/self/fd/" + std::to_string(fd)).c_str());
    error = report.error;
  }
  if (fd >= 0) close(fd);
  if (error != 0) {
    fprintf(err, "grelm-entry: %s: the new file could not be checked: %s\n", shown.c_str(),
            strerror(error));
    return;
  }
  for (const Finding& finding : report.findings) {
    if (!finding.warning) continue;
    fprintf(err, "%s:%zu: warning: %s\n", shown.c_str(), finding.line, finding.text.c_str());
  }
}

// What the audit trail says of a whole new file: the users whose answer
// changed and the groups they gained or lost, each once.
ChangeRecord whole_file_record(const char* command, const char* file,
                               const std::vector<AnswerChange>& changes) {
  ChangeRecord record{command, file, {}, {}};
  for (const AnswerChange& change : changes) {
    record.users.push_back(change.user);
    for (const auto* list : {&change.gained, &change.lost}) {
      for (const std::string& group : *list) {
        if (std::find(record.groups.begin(), record.groups.end(), group) == record.groups.end()) {
          record.groups.push_back(group);
        }
      }
    }
  }
  return record;
}

// The answer to "write it?": 0 to go on, or the exit status.
int consent(const std::string& shown, bool yes, FILE* err, WholeOutcome* outcome) {
  switch (ask_to_write(shown, yes, err)) {
    case Consent::kGiven:
      return 0;
    case Consent::kDeclined:
      fprintf(err, "grelm-entry: %s: not written\n", shown.c_str());
      *outcome = WholeOutcome::kDeclined;
      return 1;
    case Consent::kNoTerminal:
      fprintf(err,
              "grelm-entry: %s: not written: there is no terminal to ask at; --yes writes "
              "without asking\n",
              shown.c_str());
      return 1;
  }
  return 1;
}

}  // namespace

WholeResult replace_whole_file(const WholeFileJob& job, const WholeFileOptions& options, FILE* out,
                               FILE* err) {
  const char* file = job.file;
  std::string shown = escaped(file);
  auto ended = [](int status) { return WholeResult{status, WholeOutcome::kNotWritten}; };
  EditTarget target;
  if (Fault fault = resolve_target(file, &target); fault.failed()) {
    return ended(report_fault(err, file, fault));
  }
  LockedFile locked;
  if (Fault fault = lock_target(target, &locked, options.lock_wait_seconds); fault.failed()) {
    return ended(report_fault(err, file, fault));
  }
  if (!locked.exists() && job.needs_file)
    return ended(report_fault(err, file, {"cannot read it", ENOENT}));
  std::string old;
  if (locked.exists()) {
    if (int error = read_whole(locked.fd(), &old); error != 0) {
      return ended(report_fault(err, file, {"cannot read it", error}));
    }
  }
  NewFile made;
  if (int status = job.make(target, old, &made); status >= 0) return ended(status);
  if (made.bytes == old) {
    fprintf(out, "nothing to change: %s\n", job.unchanged);
    return {0, WholeOutcome::kUnchanged};
  }
  std::vector<AnswerChange> changes = answer_changes(answers_of(old), answers_of(made.bytes));
  print_answer_changes(changes, out);
  print_new_file_warnings(shown, made.bytes, err);
  if (options.dry_run) {
    std::vector<TextLine> old_lines = text_lines(old), new_lines = text_lines(made.bytes);
    std::vector<DiffStep> steps = made.steps.empty() ? ends_kept(old_lines, new_lines) : made.steps;
    write_line_diff(old_lines, new_lines, steps, locked.exists() ? file : "/dev/null", file, out);
    return ended(0);
  }
  if (!hard_links_allow(target, locked, options.break_hard_links, shown, err)) return ended(1);
  WholeOutcome outcome = WholeOutcome::kNotWritten;
  if (int status = consent(shown, options.yes, err, &outcome); status != 0) {
    return {status, outcome};
  }
  TempFile temp;
  Fault created = temp.create(target, locked);
  report_stale_removed(err, file, temp.take_stale_removed());
  if (Fault fault = created; fault.failed()) {
    return ended(report_fault(err, file, fault));
  }
  if (int error = grelm::write_full(temp.fd(), made.bytes.data(), made.bytes.size()); error != 0) {
    temp.roll_back();
    return ended(report_fault(err, file, {"cannot write the new file", error}));
  }
  Fault fault = temp.commit();
  report_stale_removed(err, file, temp.take_stale_removed());
  if (fault.failed() && !fault.replaced()) return ended(report_fault(err, file, fault));
  // Written: the one place where edit, fix and import have replaced the file.
  int unlogged = log_change(whole_file_record(job.command, file, changes));
  int status = fault.failed() ? report_fault(err, file, fault) : 0;
  return {report_if_unlogged(err, file, unlogged, status), WholeOutcome::kWritten};
}

}  // namespace grelm_tool
