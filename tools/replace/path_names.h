// SPDX-License-Identifier: Apache-2.0
// A path's directory and a name joined to a directory, as text, for the
// replacement's own steps and messages.
#ifndef GRELM_TOOLS_REPLACE_PATH_NAMES_H
#define GRELM_TOOLS_REPLACE_PATH_NAMES_H

#include <string>

namespace grelm_tool {

inline std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_PATH_NAMES_H
