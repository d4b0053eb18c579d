// Replacing the group file whole, by rename, under a lock: what the
// editing commands call, in the order they call it. resolve_target()
// follows the path's links to the file to replace; lock_target() opens
// and locks it (LockedFile); a TempFile is created beside it, written,
// and committed, which keeps the old file as its backup (backup.h), or
// rolled back. Every step reports a Fault.
#ifndef GRELM_TOOLS_REPLACE_REPLACE_H
#define GRELM_TOOLS_REPLACE_REPLACE_H

#include "replace/backup.h"
#include "replace/fault.h"
#include "replace/locked_file.h"
#include "replace/target.h"
#include "replace/temp_file.h"

#endif  // GRELM_TOOLS_REPLACE_REPLACE_H
