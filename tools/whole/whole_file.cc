#include "whole/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "audit/audit.h"
#include "check/check.h"
#include "io/retry_interrupted.h"
#include "replace/replace.h"
#include "text/escape.h"
#include "whole/whole.h"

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
  ChangeRecord record{command, file, {}, {}, {}};
  // A set beside the list: a search of the list for each group of each
  // user took time in the product of the two on a large import.
  std::unordered_set<std::string_view> listed;
  for (const AnswerChange& change : changes) {
    record.users.push_back(change.user);
    for (const auto* list : {&change.gained, &change.lost}) {
      for (const std::string& group : *list) {
        if (listed.insert(group).second) record.groups.push_back(group);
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

// The whole new file's part of the road: the file read and made anew by
// the command, the change shown, asked for, and written.
class WholeFileReplacement final : public Replacement {
 public:
  WholeFileReplacement(const WholeFileJob& job, const WholeFileOptions& options, FILE* out,
                       FILE* err)
      : job_(job), shown_(escaped(job.file)), options_(options), out_(out), err_(err) {}

  int plan(const FileToReplace& file) override {
    if (file.fd < 0 && job_.needs_file) {
      return report_fault(err_, job_.file, {"cannot read it", ENOENT});
    }
    if (file.fd >= 0) {
      if (int error = read_whole(file.fd, &old_); error != 0) {
        return report_fault(err_, job_.file, {"cannot read it", error});
      }
    }
    if (int status = job_.make(file.base, old_, &made_); status >= 0) return status;
    if (made_.bytes == old_) {
      fprintf(out_, "nothing to change: %s\n", job_.unchanged);
      outcome_ = WholeOutcome::kUnchanged;
      return 0;
    }
    show_change();
    if (options_.dry_run) {
      std::vector<TextLine> old_lines = text_lines(old_), new_lines = text_lines(made_.bytes);
      std::vector<DiffStep> steps =
          made_.steps.empty() ? ends_kept(old_lines, new_lines) : made_.steps;
      write_line_diff(old_lines, new_lines, steps, file.fd >= 0 ? job_.file : "/dev/null",
                      job_.file, out_);
      return 0;
    }
    return kWrite;
  }

  int agreed() override {
    for (;;) {
      if (!job_.make_again || options_.yes || !asked_at_terminal()) {
        return consent(shown_, options_.yes, err_, &outcome_);
      }
      if (ask_to_write(shown_, false, err_) == Consent::kGiven) return 0;
      switch (ask_what_now(err_)) {
        case NextStep::kKeep:
          fprintf(err_, "grelm-entry: %s: not written\n", shown_.c_str());
          return 1;
        case NextStep::kQuit:
          fprintf(err_, "grelm-entry: %s: not written\n", shown_.c_str());
          outcome_ = WholeOutcome::kDeclined;
          return 1;
        case NextStep::kEditAgain:
          break;
      }
      if (int status = job_.make_again(&made_); status >= 0) return status;
      if (made_.bytes == old_) {
        fprintf(out_, "nothing to change: %s\n", job_.unchanged);
        outcome_ = WholeOutcome::kUnchanged;
        return kNothingToWrite;
      }
      show_change();
    }
  }

  Fault write(int, int to) override {
    if (int error = grelm::write_full(to, made_.bytes.data(), made_.bytes.size()); error != 0) {
      return {"cannot write the new file", error};
    }
    return {};
  }

  ChangeRecord record() const override {
    return whole_file_record(job_.command, job_.file, changes_);
  }

  void replaced(bool) override { outcome_ = WholeOutcome::kWritten; }

  WholeOutcome outcome() const { return outcome_; }

 private:
  // Each user's change of answer, and the new file's warnings.
  void show_change() {
    changes_ = answer_changes(answers_of(old_), answers_of(made_.bytes));
    print_answer_changes(changes_, out_);
    print_new_file_warnings(shown_, made_.bytes, err_);
    fflush(out_);
  }

  static bool asked_at_terminal() { return isatty(STDIN_FILENO) == 1; }

  const WholeFileJob& job_;
  std::string shown_;
  const WholeFileOptions& options_;
  FILE* out_;
  FILE* err_;
  std::string old_;
  NewFile made_;
  std::vector<AnswerChange> changes_;
  WholeOutcome outcome_ = WholeOutcome::kNotWritten;
};

}  // namespace

WholeResult replace_whole_file(const WholeFileJob& job, const WholeFileOptions& options, FILE* out,
                               FILE* err) {
  ReplaceOptions replace;
  replace.lock_wait_seconds = options.lock_wait_seconds;
  replace.break_hard_links = options.break_hard_links;
  replace.audit_note = options.audit_note;
  WholeFileReplacement whole(job, options, out, err);
  int status = replace_group_file(job.file, &whole, replace, err);
  return {status, whole.outcome()};
}

}  // namespace grelm_tool
