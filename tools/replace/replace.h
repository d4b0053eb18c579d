// SPDX-License-Identifier: Apache-2.0
// Replacing the group file whole, by rename, under a lock, as every
// command that writes it does: replacement.h is the road and what a
// command hands it; fault_report.h how a fault reads; backup_name.h where
// the old file is kept. The steps of the road (parts.h) are its own.
#ifndef GRELM_TOOLS_REPLACE_REPLACE_H
#define GRELM_TOOLS_REPLACE_REPLACE_H

#include "replace/backup_name.h"
#include "replace/fault.h"
#include "replace/fault_report.h"
#include "replace/replace_options.h"
#include "replace/replacement.h"
#include "replace/voice.h"

#endif  // GRELM_TOOLS_REPLACE_REPLACE_H
