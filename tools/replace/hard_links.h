// SPDX-License-Identifier: Apache-2.0
// The refusal to replace a file that has other hard links, which every
// command that writes the file gives in the same words.
#ifndef GRELM_TOOLS_REPLACE_HARD_LINKS_H
#define GRELM_TOOLS_REPLACE_HARD_LINKS_H

#include <cinttypes>
#include <cstdio>
#include <string>

#include "replace/backup.h"
#include "replace/locked_file.h"
#include "replace/target.h"
#include "replace/voice.h"

namespace grelm_tool {

// Whether the file may be replaced: not where other names would keep the
// old contents (a user taken off here would stay on there), unless
// --break-hard-links asks for it. Tells `voice` the refusal.
inline bool hard_links_allow(const EditTarget& target, const LockedFile& locked,
                             bool break_hard_links, Voice& voice) {
  nlink_t others = other_hard_links(target, locked);
  if (others == 0 || break_hard_links) return true;
  voice.error(error_code::kHardLinks,
              "refused: the file has " + std::to_string(static_cast<uintmax_t>(others)) +
                  " other hard " + (others == 1 ? "link" : "links") +
                  ", which would keep the old contents; --break-hard-links replaces it all "
                  "the same",
              1);
  return false;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_HARD_LINKS_H
