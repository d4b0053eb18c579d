// SPDX-License-Identifier: Apache-2.0
// A one-line note on standard error while a whole-file command works on a
// large file, so that someone at a terminal sees that it is not stuck:
// "grelm-entry: PATH: WHAT...", rewritten in place. Only at a terminal,
// and only once the work has run longer than a second; nothing at all
// where standard error is a pipe or a file, which a script reads.
#ifndef GRELM_TOOLS_WHOLE_PROGRESS_H
#define GRELM_TOOLS_WHOLE_PROGRESS_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace grelm_tool {

class Progress {
 public:
  // The note goes to `err` where `terminal` says it reaches one, about the
  // file shown as `shown`. The environment's GRELM_ENTRY_PROGRESS_AFTER_MS,
  // where it is a number, replaces the second (the tests set it to 0).
  Progress(FILE* err, bool terminal, std::string shown);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What the work does now; the note says so where it is due.
  void phase(const char* what);
  // One more line of the phase's work. The clock is read once in many
  // lines, so that the count is all that a line costs.
  void line() {
    if (++lines_ % kLinesPerCheck == 0) check();
  }
  // Takes the note off the screen, before anything else is printed there.
  void clear();
  // As clear(), and the clock starts again: after time that is not the
  // command's work, such as an editor's.
  void restart();

 private:
  static constexpr uint64_t kLinesPerCheck = 4096;
  void check();

  FILE* err_;
  bool terminal_;
  std::string shown_;
  const char* what_ = "";
  uint64_t lines_ = 0;
  int64_t after_ms_;
  int64_t start_ms_;
  int64_t drawn_ms_ = -1;  // when the note was last drawn
  bool showing_ = false;
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_PROGRESS_H
