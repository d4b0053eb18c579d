// SPDX-License-Identifier: Apache-2.0
#include "cli/line_edit_commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "check/check.h"
#include "cli/edit_checks.h"
#include "cli/edit_record.h"
#include "cli/group_file_path.h"
#include "edit/edit.h"
#include "read/group_names.h"
#include "replace/replace.h"
#include "whole/whole.h"
#include "text/closest.h"
#include "text/error_codes.h"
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

}  // namespace

// The names, refused before anything is read; duplicates taken out.
bool names_accepted(EditRequest* request, Voice& voice) {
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
  for (const std::string& why : refusals) voice.error(error_code::kBadName, "refused: " + why, 1);
  return refusals.empty();
}

// add and set make a group (and the file) only when asked to; every
// other edit of a group needs one of its lines, so that a mistyped name
// is caught rather than made or quietly found empty.
bool may_create(const EditRequest& request) {
  return request.create && (request.kind == EditKind::kAdd || request.kind == EditKind::kSet);
}

static bool makes_group(const EditRequest& request) {
  return request.kind == EditKind::kAdd || request.kind == EditKind::kSet;
}

// "grelm-entry: TEXT" on standard error, a hint that names no file; a
// note object with --json.
static void hint(Voice& voice, const std::string& text) {
  if (voice.json()) {
    voice.note(text);
  } else {
    fprintf(voice.err(), "grelm-entry: %s\n", text.c_str());
  }
}

// remove and delete with --absent-ok: what is already absent needs no
// change.
static bool absent_is_done(const EditRequest& request, const EditOptions& options) {
  return options.absent_ok &&
         (request.kind == EditKind::kRemove || request.kind == EditKind::kRemoveAll ||
          request.kind == EditKind::kDelete);
}

int missing_file(Voice& voice, const EditRequest& request, const EditOptions& options,
                 const std::string& create) {
  if (absent_is_done(request, options)) {
    voice.note_out("nothing to change: there is no file");
    voice.summary(false, options.dry_run, std::nullopt, "");
    return 0;
  }
  int status = voice.fault({"cannot read it", ENOENT});
  if (makes_group(request) && !create.empty()) {
    hint(voice, create + " makes the file, with a line for " + quoted(request.group));
  }
  return status;
}

// A group that the file has no line for, named as such with the closest
// names it has.
int no_such_group_line(Voice& voice, int fd, const EditRequest& request,
                       const EditOptions& options, const std::string& create) {
  std::vector<std::string> names;
  if (int error = group_names(fd, &names); error != 0) return voice.fault(read_fault(error));
  std::string text = no_such_group(request.group, names);
  if (absent_is_done(request, options)) {
    // The near spelling is still worth a look: the line may be there
    // under another name.
    if (!closest_names(request.group, names).empty()) voice.note(text);
    voice.note_out("nothing to change: no line for " + quoted(request.group));
    voice.summary(false, options.dry_run, std::nullopt, "");
    return 0;
  }
  voice.error(error_code::kNoGroup, text, 1, request.group, closest_names(request.group, names));
  if (makes_group(request) && !create.empty()) {
    hint(voice, create + " makes a new group " + quoted(request.group));
  }
  return 1;
}

static void note_near_misses_of(const char* read, const EditRequest& request, Voice& voice) {
  for (const std::string& user : request.users) {
    for (const NearMiss& miss : near_misses(read, user)) voice.finding(miss.line, "note", miss.text);
  }
}

// remove --all: a USER that no line lists as a member but that names a
// group, as in "remove --all admins bob", meant as "remove admins bob":
// taking it for a user would quietly do nothing for it. Returns 0, 1 where
// refused (why in the voice), or the status of a read fault.
int group_taken_for_user(Voice& voice, int fd, const EditRequest& request, const EditPlan& plan) {
  if (request.kind != EditKind::kRemoveAll || fd < 0) return 0;
  std::vector<bool> listed(request.users.size());
  for (const LineEdit& edit : plan.edits) {
    for (size_t user : edit.users) listed[user] = true;
  }
  if (std::find(listed.begin(), listed.end(), false) == listed.end()) return 0;
  std::vector<std::string> names;
  if (int error = group_names(fd, &names); error != 0) return voice.fault(read_fault(error));
  std::unordered_set<std::string_view> groups(names.begin(), names.end());
  int status = 0;
  for (size_t i = 0; i < request.users.size(); ++i) {
    const std::string& name = request.users[i];
    if (listed[i] || !groups.count(name)) continue;
    std::string others;
    for (const std::string& user : request.users) {
      if (user != name) others.append(" ").append(escaped(user));
    }
    std::string hint =
        others.empty() ? "" : "; did you mean grelm-entry remove " + escaped(name) + others + "?";
    status = voice.error(error_code::kGroupForUser,
                         "refused: " + quoted(name) +
                             " is a group's name, and no line lists it as a member: "
                             "remove --all takes users" + hint,
                         1, name);
  }
  return status;
}

namespace {

// remove --all: what is left in the file at `read` (the file as it is
// after the edit) that looks like the users taken off, as `groups` names
// it, so that a near spelling is not taken for gone.
void note_near_misses(const EditRequest& request, Voice& voice) {
  if (request.kind != EditKind::kRemoveAll) return;
  note_near_misses_of(voice.file(), request, voice);
}

// The edited file written where nobody else sees it, for what a dry run
// or --json says of it; -1 where it cannot be.
int edited_copy(int in, const EditPlan& plan, const EditRequest& request) {
  int fd = memfd_create("grelm-entry-edited", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!write_edited_file(in, fd, plan, request).done()) {
    close(fd);
    return -1;
  }
  return fd;
}

// The same for --dry-run, over the new file written where nobody else
// sees it.
void note_near_misses_of_dry_run(int in, const EditPlan& plan, const EditRequest& request,
                                 Voice& voice) {
  if (request.kind != EditKind::kRemoveAll) return;
  int fd = edited_copy(in, plan, request);
  if (fd < 0) return;
  note_near_misses_of(("/proc/self/fd/" + std::to_string(fd)).c_str(), request, voice);
  close(fd);
}

// The diff of the edit as a string, for --json's summary; empty where it
// cannot be made.
std::string diff_text(int in, const char* file, const EditPlan& plan, const EditRequest& request) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return "";
  int error = write_edit_diff(in, file, plan, request, stream);
  fclose(stream);
  std::string diff = error == 0 ? std::string(text, size) : "";
  free(text);
  return diff;
}

// Each user whose answer the edit changes, as the old file and the new
// give it, for --json's "access" objects.
void tell_access(int in, const EditPlan& plan, const EditRequest& request, Voice& voice) {
  std::string old_bytes, new_bytes;
  if (in >= 0 && read_whole(in, &old_bytes) != 0) return;
  int fd = edited_copy(in, plan, request);
  if (fd < 0) return;
  int error = read_whole(fd, &new_bytes);
  close(fd);
  if (error != 0) return;
  for (const AnswerChange& change : answer_changes(answers_of(old_bytes), answers_of(new_bytes))) {
    voice.access(change.user, change.gained, change.lost);
  }
}

void print_changes(const EditPlan& plan, Voice& voice) {
  for (const Change& change : plan.changes) voice.change(change.line, change.text);
  for (const std::string& text : plan.unchanged) voice.note_out(text);
}

// An edit's part of the road: the file planned, refused, shown as a
// dry run, or written as planned; the changes printed once written.
class EditReplacement final : public Replacement {
 public:
  EditReplacement(const EditRequest& request, const EditOptions& options, Voice& voice)
      : request_(request), options_(options), voice_(voice) {}

  int plan(const FileToReplace& file) override {
    plan_ = EditPlan();
    if (file.fd < 0 && !may_create(request_)) return missing_file(voice_, request_, options_);
    if (int error = plan_edit(file.fd, request_, &plan_); error != 0) {
      return voice_.fault(read_fault(error));
    }
    if (request_.kind != EditKind::kRemoveAll && !plan_.group_has_lines && !may_create(request_)) {
      return no_such_group_line(voice_, file.fd, request_, options_);
    }
    if (!plan_.refusals.empty()) {
      for (const Refusal& why : plan_.refusals) {
        voice_.error(why.code, "refused: " + why.text, 1, request_.group);
      }
      return 1;
    }
    if (int status = group_taken_for_user(voice_, file.fd, request_, plan_); status != 0) {
      return status;
    }
    if (options_.dry_run && plan_.writes()) return dry_run(file.fd);
    if (!plan_.writes()) {
      print_changes(plan_, voice_);
      note_near_misses(request_, voice_);
      voice_.summary(false, options_.dry_run, std::nullopt, "");
      return 0;
    }
    return kWrite;
  }

  Fault write(int from, int to) override {
    from_ = from;
    CopyOutcome copied = write_edited_file(from, to, plan_, request_);
    return copied.done() ? Fault() : copy_fault(copied);
  }

  ChangeRecord record() const override { return edit_record(voice_.file(), request_, plan_); }

  void kept_backup(const std::string& path) override { backup_ = path; }

  // The old file is still open at `from_`, as read: what the edit made
  // of it is told from there.
  void replaced(bool complete) override {
    if (voice_.json()) tell_access(from_, plan_, request_, voice_);
    print_changes(plan_, voice_);
    if (complete) note_near_misses(request_, voice_);
    if (options_.diff && !voice_.json()) {
      write_edit_diff(from_, voice_.file(), plan_, request_, voice_.out());
    }
    if (voice_.json()) {
      voice_.summary(true, false, backup_, diff_text(from_, voice_.file(), plan_, request_));
    }
  }

  bool plans_again() const override { return true; }

 private:
  int dry_run(int fd) {
    if (voice_.json()) {
      tell_access(fd, plan_, request_, voice_);
      print_changes(plan_, voice_);
      note_near_misses_of_dry_run(fd, plan_, request_, voice_);
      voice_.summary(false, true, std::nullopt, diff_text(fd, voice_.file(), plan_, request_));
    } else {
      if (int error = write_edit_diff(fd, voice_.file(), plan_, request_, voice_.out());
          error != 0) {
        return voice_.fault(read_fault(error));
      }
      note_near_misses_of_dry_run(fd, plan_, request_, voice_);
    }
    return options_.exit_code ? kWouldChangeStatus : 0;
  }

  const EditRequest& request_;
  const EditOptions& options_;
  Voice& voice_;
  EditPlan plan_;
  int from_ = -1;
  std::optional<std::string> backup_;
};

}  // namespace

ReplaceOptions replace_options(const EditOptions& options) {
  ReplaceOptions replace;
  replace.lock_wait_seconds = options.lock_wait_seconds;
  replace.break_hard_links = options.break_hard_links;
  replace.hooks = options.hooks;
  replace.new_file = options.new_file;
  replace.audit_note = options.audit_note;
  return replace;
}

int line_edit_command(const char* path, EditRequest request, const EditOptions& options, FILE* out,
                      FILE* err) {
  const char* file = group_file_path(path);
  Voice voice(file, out, err, options.json);
  if (!names_accepted(&request, voice)) return 1;
  EditReplacement edit(request, options, voice);
  return replace_group_file(file, &edit, replace_options(options), voice);
}

}  // namespace grelm_tool
