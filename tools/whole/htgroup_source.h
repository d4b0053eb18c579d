// SPDX-License-Identifier: Apache-2.0
// The file that `import` converts, read and judged before the group file
// is touched: a regular file, text, with no line longer than the web
// server reads, and groups that this format can hold as they stand.
#ifndef GRELM_TOOLS_WHOLE_HTGROUP_SOURCE_H
#define GRELM_TOOLS_WHOLE_HTGROUP_SOURCE_H

#include <cstdio>
#include <string>

#include "replace/replace.h"

namespace grelm_tool {

// Reads the file at `from` (whole/htgroup.h) and gives its groups in this
// format in `*converted`, with notes through `voice` (whose file is
// `from`) for the groups that list nobody. Returns -1 to go on, or the
// exit status, why told to `voice`: 2 where
// `from` cannot be read; 1 where a user would be in more than four groups,
// which would give that user none, where a name could never be matched as
// written, or where it lists no group with a member.
int read_htgroup_source(Voice& voice, std::string* converted);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_HTGROUP_SOURCE_H
