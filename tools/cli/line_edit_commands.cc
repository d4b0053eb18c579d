#include "cli/line_edit_commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "check/check.h"
#include "cli/edit_record.h"
#include "cli/group_file_path.h"
#include "edit/edit.h"
#include "read/group_names.h"
#include "replace/replace.h"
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

// remove --all: a USER that no line lists as a member but that names a
// group, as in "remove --all admins bob", meant as "remove admins bob":
// taking it for a user would quietly do nothing for it. Returns 0, 1 where
// refused (why on `err`), or the status of a read fault.
int group_taken_for_user(FILE* err, const char* file, int fd, const EditRequest& request,
                         const EditPlan& plan) {
  if (request.kind != EditKind::kRemoveAll || fd < 0) return 0;
  std::vector<bool> listed(request.users.size());
  for (const LineEdit& edit : plan.edits) {
    for (size_t user : edit.users) listed[user] = true;
  }
  if (std::find(listed.begin(), listed.end(), false) == listed.end()) return 0;
  std::vector<std::string> names;
  if (int error = group_names(fd, &names); error != 0) {
    return report_fault(err, file, read_fault(error));
  }
  std::unordered_set<std::string_view> groups(names.begin(), names.end());
  int status = 0;
  for (size_t i = 0; i < request.users.size(); ++i) {
    const std::string& name = request.users[i];
    if (listed[i] || !groups.count(name)) continue;
    std::string others;
    for (const std::string& user : request.users) {
      if (user != name) others += " " + escaped(user);
    }
    std::string hint =
        others.empty() ? "" : "; did you mean grelm-entry remove " + escaped(name) + others + "?";
    fprintf(err,
            "grelm-entry: %s: refused: %s is a group's name, and no line lists it as a member: "
            "remove --all takes users%s\n",
            escaped(file).c_str(), quoted(name).c_str(), hint.c_str());
    status = 1;
  }
  return status;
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

// An edit's part of the road: the file planned, refused, shown as a
// dry run, or written as planned; the changes printed once written.
class EditReplacement final : public Replacement {
 public:
  EditReplacement(const char* file, const EditRequest& request, const EditOptions& options,
                  FILE* out, FILE* err)
      : file_(file), shown_(escaped(file)), request_(request), options_(options), out_(out),
        err_(err) {}

  int plan(const FileToReplace& file) override {
    plan_ = EditPlan();
    if (file.fd < 0 && !may_create(request_)) return missing_file(err_, file_, request_);
    if (int error = plan_edit(file.fd, request_, &plan_); error != 0) {
      return report_fault(err_, file_, read_fault(error));
    }
    if (request_.kind != EditKind::kRemoveAll && !plan_.group_has_lines && !may_create(request_)) {
      return no_such_group_line(err_, file_, file.fd, request_);
    }
    if (!plan_.refusals.empty()) {
      for (const std::string& why : plan_.refusals) {
        fprintf(err_, "grelm-entry: %s: refused: %s\n", shown_.c_str(), why.c_str());
      }
      return 1;
    }
    if (int status = group_taken_for_user(err_, file_, file.fd, request_, plan_); status != 0) {
      return status;
    }
    if (options_.dry_run && plan_.writes()) {
      if (int error = write_edit_diff(file.fd, file_, plan_, request_, out_); error != 0) {
        return report_fault(err_, file_, read_fault(error));
      }
      note_near_misses_of_dry_run(file.fd, plan_, file_, request_, err_);
      return 0;
    }
    if (!plan_.writes()) {
      print_changes(plan_, shown_, out_);
      note_near_misses(file_, file_, request_, err_);
      return 0;
    }
    return kWrite;
  }

  Fault write(int from, int to) override {
    CopyOutcome copied = write_edited_file(from, to, plan_, request_);
    return copied.done() ? Fault() : copy_fault(copied);
  }

  ChangeRecord record() const override { return edit_record(file_, request_, plan_); }

  void replaced(bool complete) override {
    print_changes(plan_, shown_, out_);
    if (complete) note_near_misses(file_, file_, request_, err_);
  }

  bool plans_again() const override { return true; }

 private:
  const char* file_;
  std::string shown_;
  const EditRequest& request_;
  const EditOptions& options_;
  FILE* out_;
  FILE* err_;
  EditPlan plan_;
};

}  // namespace

int line_edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                      FILE* err) {
  const char* file = group_file_path(path);
  if (!names_accepted(&request, file, err)) return 1;
  ReplaceOptions replace;
  replace.lock_wait_seconds = options.lock_wait_seconds;
  replace.break_hard_links = options.break_hard_links;
  replace.hooks = options.hooks;
  replace.new_file = options.new_file;
  replace.audit_note = options.audit_note;
  EditReplacement edit(file, request, options, out, err);
  return replace_group_file(file, &edit, replace, err);
}

}  // namespace grelm_tool
