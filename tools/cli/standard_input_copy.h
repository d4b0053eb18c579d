// SPDX-License-Identifier: Apache-2.0
// Standard input kept whole in a file of memory's own, so that the group
// file's readers, which take a path to a regular file, can read a file
// piped in: `check --file -`.
#ifndef GRELM_TOOLS_CLI_STANDARD_INPUT_COPY_H
#define GRELM_TOOLS_CLI_STANDARD_INPUT_COPY_H

#include <string>

namespace grelm_tool {

class StandardInputCopy {
 public:
  StandardInputCopy() = default;
  StandardInputCopy(const StandardInputCopy&) = delete;
  StandardInputCopy& operator=(const StandardInputCopy&) = delete;
  ~StandardInputCopy();

  // Reads standard input to its end. Returns 0 or the errno of the fault.
  int read_all();
  // A path that opens the copy.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_STANDARD_INPUT_COPY_H
