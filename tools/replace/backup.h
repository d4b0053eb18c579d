// SPDX-License-Identifier: Apache-2.0
// The old file kept beside the new one as `NAME-`, as the shadow tools
// keep `group-`: a second hard link to the very file that was locked and
// checked, made just before the new file takes its name, so it costs no
// copy and has exactly the old file's bytes, owner, mode and ACL.
#ifndef GRELM_TOOLS_REPLACE_BACKUP_H
#define GRELM_TOOLS_REPLACE_BACKUP_H

#include <sys/types.h>

#include <string>

#include "replace/backup_name.h"
#include "replace/fault.h"
#include "replace/locked_file.h"
#include "replace/target.h"

namespace grelm_tool {

// Makes the backup of the file that `file` locked, in the directory that
// it holds open: linked under a temporary name, checked to be that file
// still, then renamed over an older backup, which goes in the same step.
// Nothing for a missing file, or where the backup is that file already.
// On a fault the file itself is as it was; one that is replaced() (a
// name with no room for the "-") is for after the replacement, which
// goes on without a backup.
Fault keep_backup(const EditTarget& target, const LockedFile& file);

// The locked file's hard links besides its name and its backup (also one
// that a killed editor left under the backup's temporary name): the
// names that a replacement would leave holding the old contents.
nlink_t other_hard_links(const EditTarget& target, const LockedFile& file);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_BACKUP_H
