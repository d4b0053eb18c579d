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

namespace grelm_tool {

// Whether the file may be replaced: not where other names would keep the
// old contents (a user taken off here would stay on there), unless
// --break-hard-links asks for it. Prints the refusal on `err`.
inline bool hard_links_allow(const EditTarget& target, const LockedFile& locked,
                             bool break_hard_links, const std::string& shown, FILE* err) {
  nlink_t others = other_hard_links(target, locked);
  if (others == 0 || break_hard_links) return true;
  fprintf(err,
          "grelm-entry: %s: refused: the file has %ju other hard %s, which would keep the "
          "old contents; --break-hard-links replaces it all the same\n",
          shown.c_str(), static_cast<uintmax_t>(others), others == 1 ? "link" : "links");
  return false;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_HARD_LINKS_H
