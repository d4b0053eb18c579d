// SPDX-License-Identifier: Apache-2.0
// `grelm-entry import --from-htgroup FILE`: a group file in the other
// common format (whole/htgroup.h) written in this one, replacing the
// group file whole, or making it where it is missing; `import --from
// FILE`, a file in this format put in its place the same way.
#ifndef GRELM_TOOLS_CLI_IMPORT_COMMAND_H
#define GRELM_TOOLS_CLI_IMPORT_COMMAND_H

#include <cstdio>

#include "whole/whole.h"

namespace grelm_tool {

enum class ImportFormat { kHtgroup, kOwn };

// Imports `from`, of `format`, into the file at `path` (the fixed path when null).
// Refused (exit 1, nothing written, each name on `err`) where a user would
// be in more than four groups, which would give that user none, or where a
// name could never be matched as written (for kOwn, whole/own_source.h
// says what is refused). Otherwise as `fix`; 2 also when `from` cannot be
// read.
int import_command(const char* path, const char* from, ImportFormat format,
                   const WholeFileOptions& options, FILE* out, FILE* err);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_IMPORT_COMMAND_H
