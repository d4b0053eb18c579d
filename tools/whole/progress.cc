// SPDX-License-Identifier: Apache-2.0
#include "whole/progress.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace grelm_tool {
namespace {

constexpr int64_t kDefaultAfterMs = 1000;
// Often enough to look alive, seldom enough not to cost.
constexpr int64_t kRedrawMs = 200;

int64_t now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t after_ms_from_environment() {
  const char* text = getenv("GRELM_ENTRY_PROGRESS_AFTER_MS");
  if (text == nullptr || *text == '\0') return kDefaultAfterMs;
  char* end = nullptr;
  errno = 0;
  long long value = strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < 0) return kDefaultAfterMs;
  return value;
}

}  // namespace

Progress::Progress(FILE* err, bool terminal, std::string shown)
    : err_(err),
      terminal_(terminal),
      shown_(std::move(shown)),
      after_ms_(after_ms_from_environment()),
      start_ms_(terminal_ ? now_ms() : 0) {}

void Progress::phase(const char* what) {
  what_ = what;
  lines_ = 0;
  drawn_ms_ = -1;  // a new phase is drawn at once, where the note is due
  check();
}

void Progress::check() {
  if (!terminal_) return;
  int64_t now = now_ms();
  if (now - start_ms_ < after_ms_) return;
  if (drawn_ms_ >= 0 && now - drawn_ms_ < kRedrawMs) return;
  drawn_ms_ = now;
  // "\r" back to the line's start, ESC [ K to erase what a longer note
  // left after it.
  if (lines_ != 0) {
    fprintf(err_, "\rgrelm-entry: %s: %s... %llu lines\033[K", shown_.c_str(), what_,
            static_cast<unsigned long long>(lines_));
  } else {
    fprintf(err_, "\rgrelm-entry: %s: %s...\033[K", shown_.c_str(), what_);
  }
  fflush(err_);
  showing_ = true;
}

void Progress::clear() {
  if (!showing_) return;
  fputs("\r\033[K", err_);
  fflush(err_);
  showing_ = false;
  drawn_ms_ = -1;
}

void Progress::restart() {
  clear();
  if (terminal_) start_ms_ = now_ms();
}

}  // namespace grelm_tool
