// SPDX-License-Identifier: Apache-2.0
#include "check/messages.h"

#include <sys/stat.h>

#include <cstring>

#include "lookup/group_file_source.h"
#include "text/closest.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// What the lookup found at a path that it does not read.
const char* file_type_name(mode_t type) {
  switch (type) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFDIR: return "a directory";
    default: return "of an unknown type";
  }
}

}  // namespace

std::string cannot_read_text(int error) {
  if (grelm::is_not_regular_file(error)) {
    return std::string("not a regular file: ") + file_type_name(grelm::file_type_of(error));
  }
  return strerror(error);
}

int cannot_read(FILE* err, const char* path, int error) {
  fprintf(err, "grelm-entry: %s: %s\n", escaped(path).c_str(), cannot_read_text(error).c_str());
  return 2;
}

std::string no_such_group(std::string_view group, const std::vector<std::string>& names) {
  std::string text = "no group " + quoted(group) + " in the file";
  std::vector<std::string> near = closest_names(group, names);
  for (size_t i = 0; i < near.size(); ++i) {
    text += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + quoted(near[i]);
  }
  return near.empty() ? text : text + "?";
}

}  // namespace grelm_tool
