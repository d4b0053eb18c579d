#include "cli/edit_command.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "cli/edit_record.h"
#include "cli/group_file_path.h"
#include "edit/edit.h"
#include "text/escape.h"
#include "text/names.h"

namespace grelm_tool {
namespace {

// The exit status of a fault; 3 where the new file is in place all the
// same.
int failed(FILE* err, const char* path, const Fault& fault) {
  fprintf(err, "grelm-entry: %s: %s%s%s\n", escaped(path).c_str(), fault.what.c_str(),
          fault.error != 0 ? ": " : "", fault.error != 0 ? strerror(fault.error) : "");
  return fault.replaced() ? 3 : 2;
}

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
    return failed(err, file, fault);
  }
  LockedFile locked;
  auto waiting = [&](const std::string& note) {
    fprintf(err, "grelm-entry: %s: %s\n", escaped(file).c_str(), note.c_str());
  };
  if (Fault fault = lock_target(target, &locked, options.lock_wait_seconds, waiting);
      fault.failed()) {
    return failed(err, file, fault);
  }
  if (!locked.exists() && request.kind != EditKind::kAdd) {
    return failed(err, file, {"cannot read it", ENOENT});
  }
  EditPlan plan;
  if (int error = plan_edit(locked.fd(), request, &plan); error != 0) {
    return failed(err, file, read_fault(error));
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
      return failed(err, file, read_fault(error));
    }
    return 0;
  }
  nlink_t others = other_hard_links(target, locked);
  if (plan.writes() && others > 0 && !options.break_hard_links) {
    // Its other names would keep the old contents: a user taken off
    // here would stay on there.
    fprintf(err,
            "grelm-entry: %s: refused: the file has %ju other hard %s, which would keep the "
            "old contents; --break-hard-links replaces it all the same\n",
            shown.c_str(), static_cast<uintmax_t>(others), others == 1 ? "link" : "links");
    return 1;
  }
  if (plan.writes()) {
    TempFile temp;
    if (Fault fault = temp.create(target, locked); fault.failed()) {
      return failed(err, file, fault);
    }
    if (CopyOutcome copied = write_edited_file(locked.fd(), temp.fd(), plan, request);
        !copied.done()) {
      temp.roll_back();
      return failed(err, file, copy_fault(copied));
    }
    Fault fault = temp.commit(options.hooks);
    if (fault.kind == Fault::Kind::kCreatedMeanwhile) return std::nullopt;
    if (fault.failed() && !fault.replaced()) return failed(err, file, fault);
    log_change(edit_record(file, request, plan));
    if (fault.failed()) {
      print_changes(plan, shown, out);
      return failed(err, file, fault);
    }
  }
  print_changes(plan, shown, out);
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
