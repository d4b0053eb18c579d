// SPDX-License-Identifier: Apache-2.0
#include "replace/fault_report.h"

#include <cstring>

#include "text/escape.h"

namespace grelm_tool {

int report_fault(FILE* err, const char* path, const Fault& fault) {
  // `what` is printed as it stands, so a step that puts a name in it must escape it first, as
  // resolve_target() does.
  fprintf(err, "grelm-entry: %s: %s%s%s\n", escaped(path).c_str(), fault.what.c_str(),
          fault.error != 0 ? ": " : "", fault.error != 0 ? strerror(fault.error) : "");
  return fault.replaced() ? 3 : 2;
}

int report_if_unlogged(Voice& voice, int error, int status) {
  if (error == 0) return status;
  // The new file is already in place by now, so even a `status` of 0 becomes 3.
  return voice.error(error_code::kNotLogged,
                     std::string("replaced, but its audit record could not be logged: ") +
                         strerror(error),
                     3);
}

// replace_once() calls this before it looks at the fault of create() or commit(), so removals are
// told even where the edit fails.
void report_stale_removed(Voice& voice, const std::vector<std::string>& removed) {
  for (const std::string& stale : removed) {
    voice.note("removed " + escaped(stale) + ", left by an edit that was stopped before its end");
  }
}

}  // namespace grelm_tool
