// SPDX-License-Identifier: Apache-2.0
#include "cli/edit_sequence.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "cli/edit_checks.h"
#include "cli/edit_record.h"
#include "cli/group_file_path.h"
#include "io/retry_interrupted.h"
#include "lookup/group_line.h"
#include "replace/replace.h"
#include "text/error_codes.h"
#include "text/names.h"
#include "whole/whole.h"

namespace grelm_tool {
namespace {

// The groups whose lines list `user` in `bytes`, each once, in file order.
std::vector<std::string> groups_listing(std::string_view bytes, std::string_view user) {
  std::vector<std::string> groups;
  std::unordered_set<std::string> seen;
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at < end) {
    auto* feed = static_cast<const char*>(memchr(at, grelm::kLineEnd, end - at));
    // A last line without a line end stops at the end of the bytes; `at` then moves past `end` and
    // the loop finishes.
    const char* line_end = feed ? feed : end;
    grelm::GroupLine line = grelm::group_line(at, line_end);
    if (line.lists_members()) {
      // The test is <= because the last member may be empty and begin at line_end itself. For
      // "a,b", with line_end at offset 3, the members begin at 0 and 2, and the next start, 4,
      // ends the loop.
      for (const char* member = line.members_begin(); member <= line_end;) {
        const char* member_end = grelm::member_end(member, line_end);
        if (std::string_view(member, member_end - member) == user) {
          std::string name(line.name());
          // A group may have several lines; only the first that lists the user adds its name.
          if (seen.insert(name).second) groups.push_back(name);
          break;
        }
        member = member_end + 1;
      }
    }
    at = line_end + 1;
  }
  return groups;
}

// assign as the line edits that make it over the file as it stands: taken
// off the other groups first, so that a line fewer is counted before any
// line more.
std::vector<EditRequest> assign_edits(std::string_view bytes, const Operation& operation) {
  std::vector<EditRequest> edits;
  // A user listed in a and b and assigned to b and c gives: remove from a, add to b, add to c. The
  // add to b is made all the same, and its plan finds whether there is anything to write. With no
  // groups assigned, only removals come out.
  for (const std::string& group : groups_listing(bytes, operation.user)) {
    if (std::find(operation.groups.begin(), operation.groups.end(), group) ==
        operation.groups.end()) {
      edits.emplace_back(EditKind::kRemove, group, std::vector<std::string>{operation.user});
    }
  }
  for (const std::string& group : operation.groups) {
    edits.emplace_back(EditKind::kAdd, group, std::vector<std::string>{operation.user});
  }
  return edits;
}

// The names of every operation, refused before anything is read.
bool sequence_names_accepted(std::vector<Operation>* operations, bool numbered, Voice& voice) {
  bool accepted = true;
  for (size_t i = 0; i < operations->size(); ++i) {
    Operation& operation = (*operations)[i];
    if (numbered) voice.set_operation(i);
    if (!operation.assign) {
      // The call stands before `&& accepted` so that it runs even after a refusal, and the names
      // of every operation are reported in one go.
      accepted = names_accepted(&operation.request, voice) && accepted;
      continue;
    }
    if (std::string why = user_name_refusal(operation.user); !why.empty()) {
      accepted = false;
      voice.error(error_code::kBadName, "refused: " + why, 1);
    }
    std::vector<std::string> distinct;
    // The views point into operation.groups, which must stay untouched until the loop is over;
    // hence the separate list, moved in afterwards.
    std::unordered_set<std::string_view> seen;
    for (const std::string& group : operation.groups) {
      if (std::string why = group_name_refusal(group); !why.empty()) {
        accepted = false;
        voice.error(error_code::kBadName, "refused: " + why, 1, group);
      }
      if (seen.insert(group).second) distinct.push_back(group);
    }
    operation.groups = std::move(distinct);
  }
  voice.set_operation(std::nullopt);
  return accepted;
}

// A line edit as planned, with the operation it belongs to.
struct Step {
  size_t operation;
  EditRequest request;
  EditPlan plan;
};

// Appends the names not yet there, in order of first appearance: a, b and then b, c give a, b, c.
void add_distinct(std::vector<std::string>* to, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::find(to->begin(), to->end(), name) == to->end()) to->push_back(name);
  }
}

// Carries a sequence through the replacement. plan() applies the edits one after another to files
// in memory and leaves the steps and the old and new bytes in the members; write(), record() and
// replaced() only read these, so they need a plan() that returned kWrite. The operations, options
// and voice are held by reference and must outlive the object, while current_ is a descriptor it
// owns.
class SequenceReplacement final : public Replacement {
 public:
  SequenceReplacement(const std::vector<Operation>& operations, const char* command,
                      bool numbered, const EditOptions& options, Voice& voice)
      : operations_(operations),
        command_(command),
        numbered_(numbered),
        options_(options),
        voice_(voice) {}

  ~SequenceReplacement() { close_current(); }

  int plan(const FileToReplace& file) override {
    // plan() may run more than once, so the steps and the working file of an earlier run are
    // dropped before anything is read.
    steps_.clear();
    close_current();
    had_file_ = file.fd >= 0;
    old_.clear();
    if (int error = had_file_ ? read_whole(file.fd, &old_) : 0; error != 0) {
      return voice_.fault(read_fault(error));
    }
    int status = 0;
    // `in` is what the next edit reads: the caller's descriptor at first, then the newest file in
    // memory. It is negative while there is no file.
    int in = file.fd;
    // A refusal (1) lets the loop go on, so that later operations are checked and their refusals
    // told too; a status of 2 or more stops it. A refused edit is not applied, so those after it
    // are planned without it.
    for (size_t i = 0; i < operations_.size() && status < 2; ++i) {
      speak_of(i);
      const Operation& operation = operations_[i];
      std::vector<EditRequest> edits;
      if (operation.assign) {
        // Read anew for each assign, since the operations before it may have changed which groups
        // list the user.
        std::string bytes;
        if (int error = in >= 0 ? read_whole(in, &bytes) : 0; error != 0) {
          return voice_.fault(read_fault(error));
        }
        edits = assign_edits(bytes, operation);
      } else {
        edits.push_back(operation.request);
      }
      // assign makes no group; a plan's add and set do, told so.
      create_ = operation.assign ? "" : "\"create\": true";
      for (EditRequest& request : edits) {
        EditPlan plan;
        if (int refused = checked(in, request, &plan); refused != 0) {
          status = std::max(status, refused);
          if (status >= 2) break;
          continue;
        }
        if (plan.writes()) {
          // The next file is made before current_ is closed, because `in` may be that same
          // descriptor. The caller's descriptor never gets into current_, so it is not closed
          // here.
          int next = edited(in, plan, request);
          if (next < 0) return voice_.fault({"cannot write the new file", errno});
          close_current();
          current_ = in = next;
        }
        // A step that writes nothing is kept as well, for the notes print_changes() takes from its
        // plan.
        steps_.push_back({i, std::move(request), std::move(plan)});
      }
    }
    voice_.set_operation(std::nullopt);
    if (status != 0) return status;
    new_.clear();
    if (int error = current_ >= 0 ? read_whole(current_, &new_) : 0; error != 0) {
      return voice_.fault(read_fault(error));
    }
    // Edits can cancel out: adding a user and then taking the same one off may give back the old
    // bytes, and then nothing is replaced. Where there was no file, a step that wrote goes on to
    // the replacement even if the result is empty.
    if (current_ < 0 || (had_file_ && new_ == old_)) {
      print_changes();
      voice_.summary(false, options_.dry_run, std::nullopt, "");
      return 0;
    }
    if (options_.dry_run) {
      if (voice_.json()) {
        tell_access();
        print_changes();
        voice_.summary(false, true, std::nullopt, diff_text());
      } else {
        // As text, a dry run shows the diff alone; the list of changes and the access lines belong
        // to the JSON form.
        write_diff(voice_.out());
      }
      return options_.exit_code ? kWouldChangeStatus : 0;
    }
    return kWrite;
  }

  Fault write(int from, int to) override {
    (void)from;
    // The bytes come from new_, already read back in plan(), so the source descriptor is not
    // needed.
    if (grelm::write_full(to, new_.data(), new_.size()) != 0) {
      return {"cannot write the new file", errno};
    }
    return Fault();
  }

  // Every edit's groups and users, each once, under the command's name.
  ChangeRecord record() const override {
    ChangeRecord record;
    record.command = command_;
    record.file = voice_.file();
    for (const Step& step : steps_) {
      // Steps that found nothing to do are left out, so the record does not name groups or users
      // they never touched.
      if (!step.plan.writes()) continue;
      ChangeRecord one = edit_record(voice_.file(), step.request, step.plan);
      add_distinct(&record.groups, one.groups);
      add_distinct(&record.users, one.users);
    }
    return record;
  }

  void kept_backup(const std::string& path) override { backup_ = path; }

  void replaced(bool complete) override {
    (void)complete;
    if (voice_.json()) tell_access();
    print_changes();
    if (options_.diff && !voice_.json()) write_diff(voice_.out());
    // In JSON the diff goes inside the summary whether or not options_.diff is set; backup_ is
    // empty unless kept_backup() was called.
    if (voice_.json()) voice_.summary(true, false, backup_, diff_text());
  }

  bool plans_again() const override { return true; }

 private:
  static Fault read_fault(int error) { return {"cannot read it", error}; }

  void speak_of(size_t operation) {
    voice_.set_operation(numbered_ ? std::optional<size_t>(operation) : std::nullopt);
  }

  void close_current() {
    if (current_ >= 0) close(current_);
    current_ = -1;
  }

  // The refusals of a single edit, over the file as the edits before
  // leave it: 0 where it may be made.
  int checked(int in, const EditRequest& request, EditPlan* plan) {
    // Within a sequence an absent file or group counts as a refusal even with --absent-ok, so the
    // option is switched off for the two checks that are given `strict`.
    EditOptions strict = options_;
    strict.absent_ok = false;
    if (in < 0 && !may_create(request)) return missing_file(voice_, request, strict, create_);
    if (int error = plan_edit(in, request, plan); error != 0) {
      return voice_.fault(read_fault(error));
    }
    // remove --all names no group, so a group without lines means nothing for it.
    if (request.kind != EditKind::kRemoveAll && !plan->group_has_lines && !may_create(request)) {
      return no_such_group_line(voice_, in, request, strict, create_);
    }
    if (!plan->refusals.empty()) {
      // Every refusal of the plan is told, yet together they make a single status 1.
      for (const Refusal& why : plan->refusals) {
        voice_.error(why.code, "refused: " + why.text, 1, request.group);
      }
      return 1;
    }
    return group_taken_for_user(voice_, in, request, *plan);
  }

  // The file after one more edit, where nobody else sees it; -1 where it
  // cannot be made.
  static int edited(int in, const EditPlan& plan, const EditRequest& request) {
    int fd = memfd_create("grelm-entry-step", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!write_edited_file(in, fd, plan, request).done()) {
      close(fd);
      // plan() builds its message from errno, which the failed write may not have set and close()
      // may have changed.
      errno = EIO;
      return -1;
    }
    return fd;
  }

  void print_changes() {
    for (const Step& step : steps_) {
      speak_of(step.operation);
      for (const Change& change : step.plan.changes) voice_.change(change.line, change.text);
      for (const std::string& text : step.plan.unchanged) voice_.note_out(text);
    }
    voice_.set_operation(std::nullopt);
  }

  void tell_access() {
    // Compares the file before the first edit with the file after the last, so the access told is
    // the net effect and belongs to no single operation.
    for (const AnswerChange& change : answer_changes(answers_of(old_), answers_of(new_))) {
      voice_.access(change.user, change.gained, change.lost);
    }
  }

  void write_diff(FILE* out) {
    std::vector<TextLine> old_lines = text_lines(old_), new_lines = text_lines(new_);
    write_line_diff(old_lines, new_lines, ends_kept(old_lines, new_lines),
                    had_file_ ? voice_.file() : "/dev/null", voice_.file(), out);
  }

  std::string diff_text() {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) return "";
    write_diff(stream);
    // open_memstream() settles `text` and `size` only on a flush or close, so the string is built
    // after fclose(). The buffer is then the caller's to free.
    fclose(stream);
    std::string diff(text, size);
    free(text);
    return diff;
  }

  const std::vector<Operation>& operations_;
  const char* command_;
  bool numbered_;
  const EditOptions& options_;
  Voice& voice_;
  std::vector<Step> steps_;
  std::string create_;  // what makes a group, for the hint: "" where nothing does
  int current_ = -1;  // the file after the edits so far, where one wrote
  bool had_file_ = false;
  std::string old_, new_;
  std::optional<std::string> backup_;
};

}  // namespace

// The operations are taken by value because the name check rewrites their group lists without
// duplicates. `sequence` refers to this copy, which lasts until the replacement returns. A refused
// name ends the command with 1 before the file is opened.
int edit_sequence_command(const char* path, std::vector<Operation> operations,
                          const char* command, bool numbered, const EditOptions& options,
                          FILE* out, FILE* err) {
  const char* file = group_file_path(path);
  Voice voice(file, out, err, options.json);
  if (!sequence_names_accepted(&operations, numbered, voice)) return 1;
  SequenceReplacement sequence(operations, command, numbered, options, voice);
  return replace_group_file(file, &sequence, replace_options(options), voice);
}

}  // namespace grelm_tool
