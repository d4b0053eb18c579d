#include "replace/replacement.h"

#include <optional>

#include "replace/fault_report.h"
#include "replace/hard_links.h"
#include "replace/locked_file.h"
#include "replace/target.h"
#include "replace/temp_file.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The road once. Nothing where a missing file was created by someone else
// meanwhile and the job plans again: that file may be a link, so the road
// starts over from the path.
std::optional<int> replace_once(const char* file, Replacement* job, const ReplaceOptions& options,
                                FILE* err) {
  EditTarget target;
  if (Fault fault = resolve_target(file, &target); fault.failed()) {
    return report_fault(err, file, fault);
  }
  LockedFile locked;
  auto waiting = [&](const std::string& note) {
    fprintf(err, "grelm-entry: %s: %s\n", escaped(file).c_str(), note.c_str());
  };
  if (Fault fault = lock_target(target, &locked, options.lock_wait_seconds, waiting);
      fault.failed()) {
    return report_fault(err, file, fault);
  }
  if (int status = job->plan({locked.fd(), target.base}); status != Replacement::kWrite) {
    return status;
  }
  if (!hard_links_allow(target, locked, options.break_hard_links, escaped(file), err)) return 1;
  if (int status = job->agreed(); status != 0) {
    return status == Replacement::kNothingToWrite ? 0 : status;
  }
  TempFile temp;
  temp.set_new_file_access(options.new_file);
  Fault created = temp.create(target, locked);
  report_stale_removed(err, file, temp.take_stale_removed());
  if (created.failed()) return report_fault(err, file, created);
  if (Fault fault = job->write(locked.fd(), temp.fd()); fault.failed()) {
    temp.roll_back();
    return report_fault(err, file, fault);
  }
  Fault fault = temp.commit(options.hooks);
  report_stale_removed(err, file, temp.take_stale_removed());
  if (fault.kind == Fault::Kind::kCreatedMeanwhile && job->plans_again()) return std::nullopt;
  if (fault.failed() && !fault.replaced()) return report_fault(err, file, fault);
  // Written: the one place where a command has replaced the file.
  ChangeRecord record = job->record();
  record.note = options.audit_note;
  int unlogged = log_change(record);
  job->replaced(!fault.failed());
  int status = fault.failed() ? report_fault(err, file, fault) : 0;
  return report_if_unlogged(err, file, unlogged, status);
}

}  // namespace

int replace_group_file(const char* file, Replacement* job, const ReplaceOptions& options,
                       FILE* err) {
  for (;;) {
    if (std::optional<int> status = replace_once(file, job, options, err)) return *status;
  }
}

}  // namespace grelm_tool
