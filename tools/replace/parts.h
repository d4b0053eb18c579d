// SPDX-License-Identifier: Apache-2.0
// The steps of the replacement, in the order the road takes them, for the
// road itself and the tests of each step: resolve_target() follows the
// path's links to the file to replace; lock_target() opens and locks it
// (LockedFile); a TempFile is created beside it, written, and committed,
// which keeps the old file as its backup (backup.h), or rolled back.
// Every step reports a Fault.
#ifndef GRELM_TOOLS_REPLACE_PARTS_H
#define GRELM_TOOLS_REPLACE_PARTS_H

#include "replace/backup.h"
#include "replace/fault.h"
#include "replace/locked_file.h"
#include "replace/target.h"
#include "replace/temp_file.h"

#endif  // GRELM_TOOLS_REPLACE_PARTS_H
