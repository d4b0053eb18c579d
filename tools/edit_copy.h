// The second pass of an edit: the new file written out from the old one
// and the plan, everything but the edited lines copied byte for byte.
#ifndef GRELM_TOOLS_EDIT_COPY_H
#define GRELM_TOOLS_EDIT_COPY_H

#include "edit_plan.h"

namespace grelm_tool {

// The error write_edited_file() gives when the old file ends before the
// plan says it does: it was changed since the plan was made.
inline constexpr int kShrunkSincePlanned = -1;

// Writes the new file to `out` from the old one open at `in` (-1 for a
// missing file). Returns 0, an errno, or kShrunkSincePlanned.
int write_edited_file(int in, int out, const EditPlan& plan, const EditRequest& request);

// Fills `into` with the `size` bytes at `offset` of `fd`; the same
// errors. For the edited lines, which both the copy and the diff re-read.
int read_exactly(int fd, uint64_t offset, uint64_t size, std::string* into);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_EDIT_COPY_H
