// SPDX-License-Identifier: Apache-2.0
// The file that `import --from` puts in the group file's place, one in
// this very format (a rendered template, say), read and judged before the
// group file is touched: a regular file, text, whose lines the lookup
// reads as `check` does.
#ifndef GRELM_TOOLS_WHOLE_OWN_SOURCE_H
#define GRELM_TOOLS_WHOLE_OWN_SOURCE_H

#include <string>

#include "replace/replace.h"

namespace grelm_tool {

// Reads the file that `voice` names into `*bytes`. Returns -1 to go on, or
// the exit status, why told to `voice`: 2 where it cannot be read or is
// not a regular file; 1 ("bad-source") where it holds a NUL byte (the
// lookup would ignore its line), lists a user on more lines than the
// lookup takes (that user would get no group at all), or lists no group
// with a member (an empty rendering would take everyone's access).
int read_own_source(Voice& voice, std::string* bytes);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_OWN_SOURCE_H
