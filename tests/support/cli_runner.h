// SPDX-License-Identifier: Apache-2.0
// Running the grelm-entry command in-process, over files written for each
// case, for the tests of its commands.
#ifndef GRELM_TEST_CLI_RUNNER_H
#define GRELM_TEST_CLI_RUNNER_H

#include <string>
#include <vector>

namespace grelm_test {

struct CliRun {
  int status;
  std::string out, err;
};

// Runs `grelm-entry WORDS...` and collects what it prints.
CliRun run_cli(std::vector<std::string> words);

// A file in /tmp holding `contents`, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& contents);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// `mark` in an expected output stands for the file's path.
std::string with_path(std::string text, const std::string& path, char mark = '@');

// The whole file at `path`, or "<missing>" when it cannot be read.
std::string file_bytes(const std::string& path);

}  // namespace grelm_test

#endif  // GRELM_TEST_CLI_RUNNER_H
