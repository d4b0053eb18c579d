// SPDX-License-Identifier: Apache-2.0
// Standard error as the command writes it: each message goes out only once
// what was printed on standard output before it has, so that read together
// (2>&1) a hint stands after the answer it belongs to, though standard
// output is buffered and standard error is not.
#ifndef GRELM_TOOLS_CLI_ERROR_AFTER_OUTPUT_H
#define GRELM_TOOLS_CLI_ERROR_AFTER_OUTPUT_H

#include <cstdio>

namespace grelm_tool {

// A stream that writes to descriptor 2, unbuffered, flushing `out` before
// each write; null where it cannot be made. Closed by fclose().
FILE* error_after_output(FILE* out);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_ERROR_AFTER_OUTPUT_H
