// SPDX-License-Identifier: Apache-2.0
// The commands that write a whole new file (`edit`, `fix`, `import`):
// their part of the road to the rename (whole_file.h), every user's change
// of answer, the question before writing, the diff of a dry run, and each
// command's own way to the new file.
#ifndef GRELM_TOOLS_WHOLE_WHOLE_H
#define GRELM_TOOLS_WHOLE_WHOLE_H

#include "whole/answers.h"
#include "whole/backup_source.h"
#include "whole/consent.h"
#include "whole/editor.h"
#include "whole/file_lines.h"
#include "whole/htgroup.h"
#include "whole/htgroup_source.h"
#include "whole/line_diff.h"
#include "whole/minimal_diff.h"
#include "whole/own_source.h"
#include "whole/private_copy.h"
#include "whole/progress.h"
#include "whole/repair.h"
#include "whole/whole_file.h"

#endif  // GRELM_TOOLS_WHOLE_WHOLE_H
