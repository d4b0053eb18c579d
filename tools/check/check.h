// SPDX-License-Identifier: Apache-2.0
// The diagnosis that the reading commands share, and `edit`, `fix` and
// `import` give of a new file: what `check` finds in a file
// (checker.h), the lines that seem to list a user and do not
// (near_misses.h), the walks that answer for many users or groups at once
// (users_walk.h, members_walk.h, group_counts.h), the warning about a
// backup wider than its file (backup_access.h), and what a command says
// when it cannot read the file or find a group (messages.h).
#ifndef GRELM_TOOLS_CHECK_CHECK_H
#define GRELM_TOOLS_CHECK_CHECK_H

#include "check/backup_access.h"
#include "check/checker.h"
#include "check/group_counts.h"
#include "check/members_walk.h"
#include "check/messages.h"
#include "check/near_misses.h"
#include "check/users_walk.h"

#endif  // GRELM_TOOLS_CHECK_CHECK_H
