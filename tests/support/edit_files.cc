// SPDX-License-Identifier: Apache-2.0
#include "edit_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "models.h"

// File, process and shell helpers for tests that run the editing program from outside.
// start_program() takes its arguments from program_words() and returns at once, so its caller
// passes the pid to wait_for(); the shell helpers block until their command has ended. as_nobody()
// forks without an exec, to run a test's own code with fewer rights. Failures come back as values
// such as false, "" or -1, but ~TempDir() has no caller to tell and marks the test as failed.
extern char** environ;

namespace grelm_test {

std::set<std::string> members_of(const std::string& file) {
  std::set<std::string> out;
  for (const std::string& line : grelm_model::split(file, '\n')) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // For "g:a,,b" the part after the first colon gives a and b; the empty piece is dropped, and
    // the set merges names repeated across lines.
    for (const std::string& m : grelm_model::split(line.substr(colon + 1), ',')) {
      if (!m.empty() && !grelm_model::has_nul(m)) out.insert(m);
    }
  }
  return out;
}

bool put_file(const std::string& path, const std::string& contents) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == contents.size();
}

std::string listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

TempDir::TempDir() {
  char name[] = "/tmp/grelm-edit-XXXXXX";
  path_ = mkdtemp(name) ? name : "";
}

TempDir::~TempDir() {
  std::string command = "rm -rf '" + path_ + "'";
  // An empty path means that mkdtemp() failed, so there is nothing to remove.
  if (!path_.empty() && system(command.c_str()) != 0) ADD_FAILURE() << command;
}

std::string editor_script(const TempDir& dir, const std::string& body) {
  std::string path = dir / "editor.sh";
  if (!put_file(path, "#!/bin/sh\n" + body + "\n") || chmod(path.c_str(), 0755) != 0) return "";
  return path;
}

std::vector<std::string> program_words(const std::vector<std::string>& words) {
  std::vector<std::string> all;
  std::string emulator = GRELM_ENTRY_EMULATOR;
  for (size_t at = 0; at < emulator.size();) {
    // With "run|-x", the first pass takes "run" and goes on at 4; the second finds no bar, ends at
    // the size, 6, and takes "-x". An empty setting adds no words.
    size_t end = std::min(emulator.find('|', at), emulator.size());
    all.push_back(emulator.substr(at, end - at));
    at = end + 1;
  }
  all.push_back(GRELM_ENTRY_PROGRAM);
  all.insert(all.end(), words.begin(), words.end());
  return all;
}

pid_t start_program(const std::vector<std::string>& words) {
  std::vector<std::string> all = program_words(words);
  std::vector<char*> argv;
  for (std::string& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp() returns an error number instead of setting errno; -1 then tells the caller that
  // nothing was started.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int as_nobody(const std::function<int()>& act) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(act());
  }
  int status = wait_for(pid);
  // A child killed by a signal gives 128 plus its number, so signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string shell_output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int result = pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

bool shell(const std::string& command) {
  int status = -1;
  shell_output(command + " >/dev/null 2>&1", &status);
  return status == 0;
}

}  // namespace grelm_test
