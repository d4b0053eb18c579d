// SPDX-License-Identifier: Apache-2.0
// Asking before a whole new file is written: at a terminal the question
// goes to standard error and the answer comes from standard input; a
// script says --yes, and without it nothing is written.
#ifndef GRELM_TOOLS_WHOLE_CONSENT_H
#define GRELM_TOOLS_WHOLE_CONSENT_H

#include <cstdio>
#include <string>

namespace grelm_tool {

enum class Consent {
  kGiven,       // --yes, or "y" at the terminal
  kDeclined,    // anything else at the terminal
  kNoTerminal,  // no --yes, and standard input is not a terminal to ask at
};

// "write PATH? [y/N] " on `err` when standard input is a terminal and
// `yes` is false.
Consent ask_to_write(const std::string& shown_path, bool yes, FILE* err);

// After an edit that was not to be written, as visudo asks.
enum class NextStep {
  kEditAgain,  // "e": back to the editor, with the edit as it stands
  kKeep,       // "k", or the terminal closed: quit, the edited copy kept
  kQuit,       // "q": quit, the edit thrown away
};

// "what now? (e)dit again, (k)eep the edit and quit, (q)uit [e/k/q] " on
// `err`, asked again until one of those is answered.
NextStep ask_what_now(FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_CONSENT_H
