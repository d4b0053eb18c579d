// SPDX-License-Identifier: Apache-2.0
#include "whole/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <optional>

#include "audit/audit.h"
#include "check/check.h"
#include "io/retry_interrupted.h"
#include "replace/replace.h"
#include "text/error_codes.h"
#include "text/escape.h"
#include "whole/whole.h"

namespace grelm_tool {
namespace {

// The new file checked as `check` checks it, before anything is written:
// its bytes in memory, under the name they will have. Returns 0, or the
// errno that kept it from being checked.
int check_new_file(const std::string& bytes, CheckReport* report) {
  int fd = memfd_create("grelm-entry-new", MFD_CLOEXEC);
  int error = fd < 0 ? errno : grelm::write_full(fd, bytes.data(), bytes.size());
  if (error == 0) {
    *report = check_group_file(("/proc/self/fd/" + std::to_string(fd)).c_str());
    error = report->error;
  }
  if (fd >= 0) close(fd);
  return error;
}

// The new file's warnings, as `check` gives them.
void print_new_file_warnings(int error, const CheckReport& report, Voice& voice) {
  if (error != 0) {
    voice.note(std::string("the new file could not be checked: ") + strerror(error));
    return;
  }
  for (const Finding& finding : report.findings) {
    if (finding.warning) voice.finding(finding.line, "warning", finding.text);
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
int consent(bool yes, Voice& voice, WholeOutcome* outcome) {
  switch (ask_to_write(voice.shown(), yes, voice.err())) {
    case Consent::kGiven:
      return 0;
    case Consent::kDeclined:
      *outcome = WholeOutcome::kDeclined;
      return voice.error(error_code::kNotWritten, "not written", 1);
    case Consent::kNoTerminal:
      return voice.error(error_code::kNotWritten,
                         "not written: there is no terminal to ask at; --yes writes without "
                         "asking",
                         1);
  }
  return 1;
}

// The diff of `old` and `made`, named as a dry run names them.
void write_whole_diff(const std::string& old, const NewFile& made, bool had_file, const char* file,
                      FILE* out) {
  std::vector<TextLine> old_lines = text_lines(old), new_lines = text_lines(made.bytes);
  std::vector<DiffStep> steps = made.steps.empty() ? minimal_steps(old_lines, new_lines) : made.steps;
  write_line_diff(old_lines, new_lines, steps, had_file ? file : "/dev/null", file, out);
}

std::string whole_diff_text(const std::string& old, const NewFile& made, bool had_file,
                            const char* file) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) return "";
  write_whole_diff(old, made, had_file, file, stream);
  fclose(stream);
  std::string diff(text, size);
  free(text);
  return diff;
}

// The whole new file's part of the road: the file read and made anew by
// the command, the change shown, asked for, and written.
class WholeFileReplacement final : public Replacement {
 public:
  WholeFileReplacement(const WholeFileJob& job, const WholeFileOptions& options, Voice& voice,
                       Progress& progress)
      : job_(job), options_(options), voice_(voice), progress_(progress) {}

  int plan(const FileToReplace& file) override {
    old_.clear();
    made_ = NewFile();
    had_file_ = file.fd >= 0;
    if (file.fd < 0 && job_.needs_file) return voice_.fault({"cannot read it", ENOENT});
    if (file.fd >= 0) {
      progress_.phase("reading");
      int error = read_whole(file.fd, &old_);
      progress_.clear();
      if (error != 0) return voice_.fault({"cannot read it", error});
    }
    progress_.phase(job_.making);
    int made = job_.make(file.base, old_, &made_);
    progress_.clear();
    if (made >= 0) return made;
    for (const auto& [line, text] : made_.notes) voice_.finding(line, "note", text);
    if (made_.bytes == old_) {
      voice_.note_out(std::string("nothing to change: ") + job_.unchanged);
      voice_.summary(false, options_.dry_run, std::nullopt, "");
      outcome_ = WholeOutcome::kUnchanged;
      return 0;
    }
    show_change();
    if (options_.dry_run) {
      if (voice_.json()) {
        progress_.phase("comparing the lines");
        std::string diff = whole_diff_text(old_, made_, had_file_, job_.file);
        progress_.clear();
        voice_.summary(false, true, std::nullopt, diff);
      } else {
        write_whole_diff(old_, made_, had_file_, job_.file, voice_.out());
      }
      return options_.exit_code ? kWouldChangeStatus : 0;
    }
    return kWrite;
  }

  int agreed() override {
    for (;;) {
      if (!job_.make_again || options_.yes || !asked_at_terminal()) {
        return consent(options_.yes, voice_, &outcome_);
      }
      if (ask_to_write(voice_.shown(), false, voice_.err()) == Consent::kGiven) return 0;
      switch (ask_what_now(voice_.err())) {
        case NextStep::kKeep:
          return voice_.error(error_code::kNotWritten, "not written", 1);
        case NextStep::kQuit:
          outcome_ = WholeOutcome::kDeclined;
          return voice_.error(error_code::kNotWritten, "not written", 1);
        case NextStep::kEditAgain:
          break;
      }
      if (int status = job_.make_again(&made_); status >= 0) return status;
      if (made_.bytes == old_) {
        voice_.note_out(std::string("nothing to change: ") + job_.unchanged);
        voice_.summary(false, false, std::nullopt, "");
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

  void kept_backup(const std::string& path) override { backup_ = path; }

  void replaced(bool) override {
    outcome_ = WholeOutcome::kWritten;
    if (voice_.json()) {
      voice_.summary(true, false, backup_, whole_diff_text(old_, made_, had_file_, job_.file));
    } else if (options_.diff) {
      write_whole_diff(old_, made_, had_file_, job_.file, voice_.out());
    }
  }

  WholeOutcome outcome() const { return outcome_; }

 private:
  // Each user's change of answer, and the new file's warnings.
  void show_change() {
    progress_.phase("working out each user's answer in the old file");
    Answers before = answers_of(old_, &progress_);
    progress_.phase("working out each user's answer in the new file");
    Answers after = answers_of(made_.bytes, &progress_);
    progress_.phase("comparing the answers");
    changes_ = answer_changes(before, after);
    progress_.phase("checking the new file");
    CheckReport report;
    int error = check_new_file(made_.bytes, &report);
    progress_.clear();
    if (voice_.json()) {
      for (const AnswerChange& change : changes_) {
        voice_.access(change.user, change.gained, change.lost);
      }
    } else {
      print_answer_changes(changes_, voice_.out());
    }
    print_new_file_warnings(error, report, voice_);
    fflush(voice_.out());
  }

  static bool asked_at_terminal() { return isatty(STDIN_FILENO) == 1; }

  const WholeFileJob& job_;
  const WholeFileOptions& options_;
  Voice& voice_;
  Progress& progress_;
  bool had_file_ = false;
  std::optional<std::string> backup_;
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
  Voice voice(job.file, out, err, options.json);
  Progress own(err, options.progress_note, escaped(job.file));
  Progress& progress = options.progress != nullptr ? *options.progress : own;
  WholeFileReplacement whole(job, options, voice, progress);
  int status = replace_group_file(job.file, &whole, replace, voice);
  return {status, whole.outcome()};
}

}  // namespace grelm_tool
