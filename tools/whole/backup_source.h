// SPDX-License-Identifier: Apache-2.0
// The backup that `restore` puts back, read and judged under the lock:
// the old version of the file, which is only put back where it can be
// trusted no less than the file itself.
#ifndef GRELM_TOOLS_WHOLE_BACKUP_SOURCE_H
#define GRELM_TOOLS_WHOLE_BACKUP_SOURCE_H

#include <string>

#include "replace/replace.h"

namespace grelm_tool {

// Reads the backup of the group file that `voice` names into `*bytes`.
// Returns -1 to go on, or the exit status, why told to `voice`: 1 where
// there is no backup ("no-backup"), or it is not a regular file, belongs
// to another user than the file, or grants more than the file by its mode
// or its ACL ("unsafe-backup"); 2 where it cannot be read.
int read_backup_source(Voice& voice, std::string* bytes);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_BACKUP_SOURCE_H
