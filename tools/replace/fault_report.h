// SPDX-License-Identifier: Apache-2.0
// How every command that writes the group file reports what went wrong in
// replacing it, in the same words.
#ifndef GRELM_TOOLS_REPLACE_FAULT_REPORT_H
#define GRELM_TOOLS_REPLACE_FAULT_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "replace/fault.h"
#include "replace/voice.h"

namespace grelm_tool {

// "grelm-entry: PATH: WHAT[: ERRNO TEXT]" on `err` for a fault of an edit;
// returns its exit status: 3 where the new file is in place all the same,
// else 2.
int report_fault(FILE* err, const char* path, const Fault& fault);

// "grelm-entry: PATH: replaced, but its audit record could not be
// logged: REASON" where `error` (log_change()'s) is not 0; returns the
// exit status: 3 then, else `status`.
int report_if_unlogged(Voice& voice, int error, int status);

// "grelm-entry: PATH: removed TEMP, left by an edit that was stopped
// before its end" for each file that `removed` names.
void report_stale_removed(Voice& voice, const std::vector<std::string>& removed);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_FAULT_REPORT_H
