// SPDX-License-Identifier: Apache-2.0
#include "replace/replacement.h"

#include <optional>

#include "replace/fault_report.h"
#include "replace/hard_links.h"
#include "replace/locked_file.h"
#include "replace/path_names.h"
#include "replace/target.h"
#include "replace/temp_file.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The road once. Nothing where a missing file was created by someone else
// meanwhile and the job plans again: that file may be a link, so the road
// starts over from the path.
std::optional<int> replace_once(const char* file, Replacement* job, const ReplaceOptions& options,
                                Voice& voice) {
  EditTarget target;
  if (Fault fault = resolve_target(file, &target); fault.failed()) {
    return voice.fault(fault);
  }
  LockedFile locked;
  auto waiting = [&](const std::string& note) { voice.note(note); };
  if (Fault fault = lock_target(target, &locked, options.lock_wait_seconds, waiting);
      fault.failed()) {
    return voice.fault(fault);
  }
  if (int status = job->plan({locked.fd(), target.base}); status != Replacement::kWrite) {
    return status;
  }
  if (!hard_links_allow(target, locked, options.break_hard_links, voice)) return 1;
  if (int status = job->agreed(); status != 0) {
    return status == Replacement::kNothingToWrite ? 0 : status;
  }
  TempFile temp;
  temp.set_new_file_access(options.new_file);
  Fault created = temp.create(target, locked);
  report_stale_removed(voice, temp.take_stale_removed());
  if (created.failed()) return voice.fault(created);
  if (Fault fault = job->write(locked.fd(), temp.fd()); fault.failed()) {
    temp.roll_back();
    return voice.fault(fault);
  }
  Fault fault = temp.commit(options.hooks);
  report_stale_removed(voice, temp.take_stale_removed());
  if (fault.kind == Fault::Kind::kCreatedMeanwhile && job->plans_again()) return std::nullopt;
  if (fault.failed() && !fault.replaced()) return voice.fault(fault);
  // Written: the one place where a command has replaced the file.
  ChangeRecord record = job->record();
  record.note = options.audit_note;
  int unlogged = log_change(record);
  if (locked.exists() && fault.code != error_code::kNoBackupRoom) {
    job->kept_backup(joined(target.dir, backup_name(target.base)));
  }
  job->replaced(!fault.failed());
  int status = fault.failed() ? voice.fault(fault) : 0;
  return report_if_unlogged(voice, unlogged, status);
}

}  // namespace

int replace_group_file(const char* file, Replacement* job, const ReplaceOptions& options,
                       Voice& voice) {
  for (;;) {
    if (std::optional<int> status = replace_once(file, job, options, voice)) return *status;
  }
}

}  // namespace grelm_tool
