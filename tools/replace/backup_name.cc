// SPDX-License-Identifier: Apache-2.0
#include "replace/backup_name.h"

#include "replace/path_names.h"
#include "replace/target.h"

namespace grelm_tool {

// Builds both paths from the directory and base name that resolve_target() finds; when that fails,
// neither output string is touched.
bool backup_paths(const char* path, std::string* file, std::string* backup) {
  EditTarget target;
  if (resolve_target(path, &target).failed()) return false;
  *file = joined(target.dir, target.base);
  *backup = joined(target.dir, backup_name(target.base));
  return true;
}

}  // namespace grelm_tool
