#include "edit_command.h"

#include <algorithm>
#include <cstring>

#include "edit_copy.h"
#include "edit_diff.h"
#include "edit_names.h"
#include "escape.h"
#include "group_file.h"

namespace grelm_tool {
namespace {

int failed(FILE* err, const char* path, const Fault& fault) {
  fprintf(err, "grelm-entry: %s: %s%s%s\n", escaped(path).c_str(), fault.what.c_str(),
          fault.error != 0 ? ": " : "", fault.error != 0 ? strerror(fault.error) : "");
  return 2;
}

Fault read_fault(int error) {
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
  std::vector<std::string> refusals;
  if (request->kind != EditKind::kRemoveAll) {
    if (std::string why = group_name_refusal(request->group); !why.empty()) {
      refusals.push_back(why);
    }
  }
  std::vector<std::string> distinct;
  for (const std::string& user : request->users) {
    if (std::string why = user_name_refusal(user); !why.empty()) refusals.push_back(why);
    if (std::find(distinct.begin(), distinct.end(), user) == distinct.end()) {
      distinct.push_back(user);
    }
  }
  request->users = std::move(distinct);
  for (const std::string& why : refusals) {
    fprintf(err, "grelm-entry: %s: refused: %s\n", escaped(path).c_str(), why.c_str());
  }
  return refusals.empty();
}

}  // namespace

int edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                 FILE* err) {
  const char* file = path ? path : grelm::kGroupFilePath;
  if (!names_accepted(&request, file, err)) return 1;
  EditTarget target;
  if (Fault fault = resolve_target(file, &target); fault.failed()) {
    return failed(err, file, fault);
  }
  for (;;) {
    LockedFile locked;
    if (Fault fault = lock_target(target, &locked); fault.failed()) {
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
    if (plan.writes()) {
      bool raced = false;
      Fault fault = replace_target(
          target, locked,
          [&](int fd) -> Fault {
            int error = write_edited_file(locked.fd(), fd, plan, request);
            if (error == 0) return {};
            if (error == kShrunkSincePlanned) return read_fault(error);
            return {"cannot write the new file", error};
          },
          options.before_rename, &raced);
      if (raced) continue;  // the file now exists: plan again over it
      if (fault.failed()) return failed(err, file, fault);
    }
    for (const Change& change : plan.changes) {
      fprintf(out, "%s:%zu: %s\n", shown.c_str(), change.line, change.text.c_str());
    }
    for (const std::string& text : plan.unchanged) fprintf(out, "%s\n", text.c_str());
    return 0;
  }
}

}  // namespace grelm_tool
