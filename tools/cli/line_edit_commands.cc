#include "cli/line_edit_commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "check/check.h"
#include "cli/edit_record.h"
#include "cli/group_file_path.h"
#include "edit/edit.h"
#include "read/group_names.h"
#include "replace/fault_report.h"
#include "replace/hard_links.h"
#include "text/escape.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

Fault read_fault(int error) { return {"cannot read it", error}; }

Fault copy_fault(const CopyOutcome& copied) {
  if (copied.kind == CopyOutcome::Kind::kShrunkSincePlanned) {
    return {
        "changed since it was read (it is shorter), so it was left as it is; run the "
        "command again",
        0};
  }
  return {"cannot write the new file", copied.error};
}

// The names, refused before anything is read; duplicates taken out.
bool names_accepted(EditRequest* request, const char* path, FILE* err) {
  std::vector<std::string> refusals;
  if (request->kind != EditKind::kRemoveAll) {
    if (std::string why = group_name_refusal(request->group); !why.empty()) {
      refusals.push_back(why);
    }
  }
  if (request->kind == EditKind::kRename) {
    if (std::string why = group_name_refusal(request->new_name); !why.empty()) {
      refusals.push_back(why);
    }
  }
  std::vector<std::string> distinct;
  std::unordered_set<std::string_view> seen;
  for (const std::string& user : request->users) {
    if (std::string why = user_name_refusal(user); !why.empty()) refusals.push_back(why);
    if (seen.insert(user).second) distinct.push_back(user);
  }
  request->users = std::move(distinct);
  for (const std::string& why : refusals) {
    fprintf(err, "grelm-entry: %s: refused: %s\n", escaped(path).c_str(), why.c_str());
  }
  return refusals.empty();
}

// add and set make a group (and the file) only when asked to; every
// other edit of a group needs one of its lines, so that a mistyped name
// is caught rather than made or quietly found empty.
bool may_create(const EditRequest& request) {
  return request.create && (request.kind == EditKind::kAdd || request.kind == EditKind::kSet);
}

int missing_file(FILE* err, const char* file, const EditRequest& request) {
  int status = report_fault(err, file, {"cannot read it", ENOENT});
  if (request.kind == EditKind::kAdd || request.kind == EditKind::kSet) {
    fprintf(err, "grelm-entry: --create makes the file, with a line for %s\n",
            quoted(request.group).c_str());
  }
  return status;
}

// A group that the file has no line for, named as such with the closest
// names it has.
int no_such_group_line(FILE* err, const char* file, int fd, const EditRequest& request) {
  std::vector<std::string> names;
  if (int error = group_names(fd, &names); error != 0) {
    return report_fault(err, file, read_fault(error));
  }
  fprintf(err, "grelm-entry: %s: %s\n", escaped(file).c_str(),
          no_such_group(request.group, names).c_str());
  if (request.kind == EditKind::kAdd || request.kind == EditKind::kSet) {
    fprintf(err, "grelm-entry: --create makes a new group %s\n", quoted(request.group).c_str());
  }
  return 1;
}

// remove --all: what is left in the file at `read` (the file as it is
// after the edit) that looks like the users taken off, as `groups` names
// it, so that a near spelling is not taken for gone.
void note_near_misses(const char* read, const char* file, const EditRequest& request,
                      FILE* err) {
  if (request.kind != EditKind::kRemoveAll) return;
  for (const std::string& user : request.users) {
    for (const NearMiss& miss : near_misses(read, user)) print_near_miss(err, file, miss, false);
  }
}

// The same for --dry-run, over the new file written where nobody else
// sees it.
void note_near_misses_of_dry_run(int in, const EditPlan& plan, const char* file,
                                 const EditRequest& request, FILE* err) {
  if (request.kind != EditKind::kRemoveAll) return;
  int fd = memfd_create("grelm-entry-dry-run", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write_edited_file(in, fd, plan, request).done()) {
    note_near_misses(("/proc/self/fd/" + std::to_string(fd)).c_str(), file, request, err);
  }
  close(fd);
}

void print_changes(const EditPlan& plan, const std::string& shown, FILE* out) {
  for (const Change& change : plan.changes) {
    fprintf(out, "%s:%zu: %s\n", shown.c_str(), change.line, change.text.c_str());
  }
  for (const std::string& text : plan.unchanged) fprintf(out, "%s\n", text.c_str());
}

// One edit, forward from the path to the rename: the target resolved and
// locked, the file read and planned, the new file written and committed.
// Nothing when a missing file was created by someone else meanwhile: the
// edit is then to be planned again over that file, which may be a link.
std::optional<int> edit_once(const char* file, const EditRequest& request,
                             const EditOptions& options, FILE* out, FILE* err) {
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
  if (!locked.exists() && !may_create(request)) return missing_file(err, file, request);
  EditPlan plan;
  if (int error = plan_edit(locked.fd(), request, &plan); error != 0) {
    return report_fault(err, file, read_fault(error));
  }
  if (request.kind != EditKind::kRemoveAll && !plan.group_has_lines && !may_create(request)) {
    return no_such_group_line(err, file, locked.fd(), request);
  }
  std::string shown = escaped(file);
  if (!plan.refusals.empty()) {
    for (const std::string& why : plan.refusals) {
      fprintf(err, "grelm-entry: %s: refused: %s\n", shown.c_str(), why.c_str());
    }
    return 1;
  }
  if (options.dry_run && plan.writes()) {
    if (int error = write_edit_diff(locked.fd(), file, plan, request, out); error != 0) {
      return report_fault(err, file, read_fault(error));
    }
    note_near_misses_of_dry_run(locked.fd(), plan, file, request, err);
    return 0;
  }
  if (plan.writes() && !hard_links_allow(target, locked, options.break_hard_links, shown, err)) {
    return 1;
  }
  if (plan.writes()) {
    TempFile temp;
    Fault created = temp.create(target, locked);
    report_stale_removed(err, file, temp.take_stale_removed());
    if (Fault fault = created; fault.failed()) {
      return report_fault(err, file, fault);
    }
    if (CopyOutcome copied = write_edited_file(locked.fd(), temp.fd(), plan, request);
        !copied.done()) {
      temp.roll_back();
      return report_fault(err, file, copy_fault(copied));
    }
    Fault fault = temp.commit(options.hooks);
    report_stale_removed(err, file, temp.take_stale_removed());
    if (fault.kind == Fault::Kind::kCreatedMeanwhile) return std::nullopt;
    if (fault.failed() && !fault.replaced()) return report_fault(err, file, fault);
    int unlogged = log_change(edit_record(file, request, plan));
    if (fault.failed()) {
      print_changes(plan, shown, out);
      return report_if_unlogged(err, file, unlogged, report_fault(err, file, fault));
    }
    print_changes(plan, shown, out);
    note_near_misses(file, file, request, err);
    return report_if_unlogged(err, file, unlogged, 0);
  }
  print_changes(plan, shown, out);
  note_near_misses(file, file, request, err);
  return 0;
}

}  // namespace

int edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                 FILE* err) {
  const char* file = group_file_path(path);
  if (!names_accepted(&request, file, err)) return 1;
  for (;;) {
    if (std::optional<int> status = edit_once(file, request, options, out, err)) return *status;
  }
}

}  // namespace grelm_tool
