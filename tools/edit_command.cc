/*
 * Runs one edit of a group file from start to finish: check the names, resolve and lock the file,
 * plan the change, then show it as a diff or put a new file in place. The lock is taken before
 * planning, and the plan and the copy both read through the locked descriptor. If the file turns
 * out to have been created meanwhile, the round starts again. The status is 0 for success, 1 for a
 * refusal, 2 for a fault, and 3 for a fault after the new file was in place.
 */
#include "edit_command.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "edit_copy.h"
#include "edit_diff.h"
#include "edit_names.h"
#include "escape.h"
#include "lookup/group_file_source.h"

namespace grelm_tool {
namespace {

// The exit status of a fault; 3 where the new file is in place all the
// same.
int failed(FILE* err, const char* path, const Fault& fault) {
  fprintf(err, "grelm-entry: %s: %s%s%s\n", escaped(path).c_str(), fault.what.c_str(),
          fault.error != 0 ? ": " : "", fault.error != 0 ? strerror(fault.error) : "");
  return fault.replaced ? 3 : 2;
}

Fault read_fault(int error) {
  // This value is no errno, so it gets its own text and an error of 0, which keeps failed() from
  // passing it to strerror().
  if (error == kShrunkSincePlanned) {
    return {
        "changed since it was read (it is shorter), so it was left as it is; run the "
        "command again",
        0};
  }
  return {"cannot read it", error};
}

// The names, refused before anything is read; duplicates taken out.
bool names_accepted(EditRequest* request, const char* path, FILE* err) {
  // Collected rather than returned at the first, so that one run reports each bad name it finds.
  std::vector<std::string> refusals;
  if (request->kind != EditKind::kRemoveAll) {
    if (std::string why = group_name_refusal(request->group); !why.empty()) {
      refusals.push_back(why);
    }
  }
  std::vector<std::string> distinct;
  // Views into request->users, so they must not be used once that list is replaced below.
  std::unordered_set<std::string_view> seen;
  for (const std::string& user : request->users) {
    if (std::string why = user_name_refusal(user); !why.empty()) refusals.push_back(why);
    // The first of equal names stays, in the order given. A name left in twice would be written
    // twice on the line by an add.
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

}  // namespace

int edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                 FILE* err) {
  const char* file = path ? path : grelm::kGroupFilePath;
  if (!names_accepted(&request, file, err)) return 1;
  for (;;) {
    // Again after a race: the file created meanwhile may be a link.
    EditTarget target;
    if (Fault fault = resolve_target(file, &target); fault.failed()) {
      return failed(err, file, fault);
    }
    LockedFile locked;
    if (Fault fault = lock_target(target, &locked, options.lock_wait_seconds); fault.failed()) {
      return failed(err, file, fault);
    }
    // An add can start from nothing and append its line; the other kinds stop here.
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
    // The diff stands in for the list of changes. A dry run with nothing to write goes on to the
    // end, where the "nothing to change" lines are printed.
    if (options.dry_run && plan.writes()) {
      if (int error = write_edit_diff(locked.fd(), file, plan, request, out); error != 0) {
        return failed(err, file, read_fault(error));
      }
      return 0;
    }
    if (plan.writes() && locked.exists() && locked.status().st_nlink > 1 &&
        !options.break_hard_links) {
      // Its other names would keep the old contents: a user taken off
      // here would stay on there.
      nlink_t others = locked.status().st_nlink - 1;
      fprintf(err,
              "grelm-entry: %s: refused: the file has %ju other hard %s, which would keep the "
              "old contents; --break-hard-links replaces it all the same\n",
              shown.c_str(), static_cast<uintmax_t>(others), others == 1 ? "link" : "links");
      return 1;
    }
    if (plan.writes()) {
      bool raced = false;
      Fault fault = replace_target(
          target, locked,
          [&](int fd) -> Fault {
            // The second pass: reads the old bytes again from the locked file and writes the new
            // ones to `fd`.
            int error = write_edited_file(locked.fd(), fd, plan, request);
            if (error == 0) return {};
            if (error == kShrunkSincePlanned) return read_fault(error);
            return {"cannot write the new file", error};
          },
          options.hooks, &raced);
      // Must come before the fault is looked at, as a lost race is a reason to try again, not to
      // fail.
      if (raced) continue;  // the file now exists: plan again over it
      if (fault.failed() && !fault.replaced) return failed(err, file, fault);
      // The new file is in place in spite of the fault, so the changes are real and are printed
      // before the fault is reported.
      if (fault.failed()) {
        print_changes(plan, shown, out);
        return failed(err, file, fault);
      }
    }
    // Printed only once the file is replaced, so that no change is announced that was not made.
    print_changes(plan, shown, out);
    return 0;
  }
}

}  // namespace grelm_tool
