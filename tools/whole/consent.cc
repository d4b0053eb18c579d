// SPDX-License-Identifier: Apache-2.0
#include "whole/consent.h"

#include <unistd.h>

#include <cerrno>

#include "io/retry_interrupted.h"

namespace grelm_tool {
namespace {

// The answer's line, read a byte at a time so that nothing past it is
// taken from standard input.
std::string answer_line(bool* ended = nullptr) {
  std::string line;
  char c;
  ssize_t got;
  while ((got = grelm::retry_interrupted([&] { return read(STDIN_FILENO, &c, 1); })) == 1 &&
         c != '\n') {
    if (line.size() < 16) line += c;
  }
  if (ended != nullptr) *ended = got != 1;
  return line;
}

}  // namespace

Consent ask_to_write(const std::string& shown_path, bool yes, FILE* err) {
  if (yes) return Consent::kGiven;
  if (isatty(STDIN_FILENO) != 1) return Consent::kNoTerminal;
  fprintf(err, "write %s? [y/N] ", shown_path.c_str());
  fflush(err);
  std::string answer = answer_line();
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes"
             ? Consent::kGiven
             : Consent::kDeclined;
}

NextStep ask_what_now(FILE* err) {
  for (;;) {
    fprintf(err, "what now? (e)dit again, (k)eep the edit and quit, (q)uit [e/k/q] ");
    fflush(err);
    bool ended = false;
    std::string answer = answer_line(&ended);
    if (answer == "e" || answer == "E") return NextStep::kEditAgain;
    if (answer == "q" || answer == "Q") return NextStep::kQuit;
    // A terminal that is gone takes nothing away.
    if (answer == "k" || answer == "K" || (ended && answer.empty())) return NextStep::kKeep;
    if (ended) fprintf(err, "\n");
  }
}

}  // namespace grelm_tool
