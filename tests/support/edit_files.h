// SPDX-License-Identifier: Apache-2.0
// Files, directories and programs for the tests of the editing commands
// that look at the file system around the group file, and the names a
// group file lists.
#ifndef GRELM_TEST_EDIT_FILES_H
#define GRELM_TEST_EDIT_FILES_H

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace grelm_test {

// Writes `contents` to `path` in place, created 0644 where missing.
bool put_file(const std::string& path, const std::string& contents);

// The names in `dir`, but for . and .., sorted, separated by blanks.
std::string listing(const std::string& dir);

// A fresh directory in /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An executable shell script in `dir` that runs `body` with its first
// word as $1: an editor for `edit`. Its path, or "" where it could not be
// written.
std::string editor_script(const TempDir& dir, const std::string& body);

// The words that run the program with `words`: the emulator's first,
// where the tests run under one.
std::vector<std::string> program_words(const std::vector<std::string>& words);

// The program itself, for the tests that kill it or race copies of it;
// its standard output goes to /dev/null.
pid_t start_program(const std::vector<std::string>& words);

// The wait status of `pid`.
int wait_for(pid_t pid);

// Every name that the lines of the group file `file` hold where a member
// stands, NUL-free and not empty: the users whose answers a test compares.
std::set<std::string> members_of(const std::string& file);

// Runs `act` in a child process that has become the nobody account, and
// gives its exit status (99 where it could not become nobody).
int as_nobody(const std::function<int()>& act);

// What the shell command `command` prints on standard output, and its
// exit status in *status (-1 where it did not exit).
std::string shell_output(const std::string& command, int* status = nullptr);

// Whether the shell command `command` succeeds, its output dropped.
bool shell(const std::string& command);

}  // namespace grelm_test

#endif  // GRELM_TEST_EDIT_FILES_H
