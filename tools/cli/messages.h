// What the commands say when they cannot read or replace the group file,
// or find no line for a group.
#ifndef GRELM_TOOLS_CLI_MESSAGES_H
#define GRELM_TOOLS_CLI_MESSAGES_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "replace/fault.h"

namespace grelm_tool {

// "grelm-entry: PATH: REASON" on `err`; returns the exit status, 2.
// `error` is an errno, or grelm::not_regular_file() of what is there.
int cannot_read(FILE* err, const char* path, int error);

// "grelm-entry: PATH: WHAT[: ERRNO TEXT]" on `err` for a fault of an edit;
// returns its exit status: 3 where the new file is in place all the same,
// else 2.
int report_fault(FILE* err, const char* path, const Fault& fault);

// "grelm-entry: PATH: replaced, but its audit record could not be
// logged: REASON" where `error` (log_change()'s) is not 0; returns the
// exit status: 3 then, else `status`.
int report_if_unlogged(FILE* err, const char* path, int error, int status);

// "grelm-entry: PATH: removed TEMP, left by an edit that was stopped
// before its end" for each file that `removed` names.
void report_stale_removed(FILE* err, const char* path, const std::vector<std::string>& removed);

// "no group NAME in the file", and the closest of `names` where some are
// near: for a group that a command was given and the file has no line for.
std::string no_such_group(std::string_view group, const std::vector<std::string>& names);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MESSAGES_H
