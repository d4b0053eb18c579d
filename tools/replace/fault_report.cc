#include "replace/fault_report.h"

#include <cstring>

#include "text/escape.h"

namespace grelm_tool {

int report_fault(FILE* err, const char* path, const Fault& fault) {
  fprintf(err, "grelm-entry: %s: %s%s%s\n", escaped(path).c_str(), fault.what.c_str(),
          fault.error != 0 ? ": " : "", fault.error != 0 ? strerror(fault.error) : "");
  return fault.replaced() ? 3 : 2;
}

int report_if_unlogged(FILE* err, const char* path, int error, int status) {
  if (error == 0) return status;
  fprintf(err, "grelm-entry: %s: replaced, but its audit record could not be logged: %s\n",
          escaped(path).c_str(), strerror(error));
  return 3;
}

void report_stale_removed(FILE* err, const char* path, const std::vector<std::string>& removed) {
  for (const std::string& stale : removed) {
    fprintf(err, "grelm-entry: %s: removed %s, left by an edit that was stopped before its end\n",
            escaped(path).c_str(), escaped(stale).c_str());
  }
}

}  // namespace grelm_tool
