// SPDX-License-Identifier: Apache-2.0
#include "whole/editor.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace grelm_tool {
namespace {

// SIGINT and SIGQUIT ignored while it lives: the keys reach the editor,
// which handles them, and not the command that waits for it. SIGCHLD at
// its default meanwhile: ignored, as a parent may leave it, the kernel
// would reap the editor itself and the wait would find no child.
class KeysIgnored {
 public:
  KeysIgnored() {
    struct sigaction ignore = {}, child = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    child.sa_handler = SIG_DFL;
    sigemptyset(&child.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigaction(SIGCHLD, &child, &child_);
  }
  ~KeysIgnored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGCHLD, &child_, nullptr);
  }
  KeysIgnored(const KeysIgnored&) = delete;
  KeysIgnored& operator=(const KeysIgnored&) = delete;

 private:
  struct sigaction interrupt_ = {}, quit_ = {}, child_ = {};
};

}  // namespace

std::string chosen_editor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "vi";
}

bool EditorRun::succeeded() const {
  return error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string EditorRun::failure() const {
  if (error != 0) return strerror(error);
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

EditorRun run_editor(const std::string& command, const std::string& path) {
  // "$1" in the script: the path is an argument, never shell text.
  std::string script = command + " \"$1\"";
  std::string shell = "/bin/sh", dash_c = "-c", zero = "sh", file = path;
  char* argv[] = {shell.data(), dash_c.data(), script.data(), zero.data(), file.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The editor starts with the keys' default actions and nothing blocked,
  // and waits for its own children as they expect.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGCHLD);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  EditorRun run;
  {
    KeysIgnored keys;
    pid_t pid;
    run.error = posix_spawn(&pid, shell.c_str(), nullptr, &attributes, argv, environ);
    if (run.error == 0) {
      // Waited for however often a signal interrupts the wait: the editor
      // runs for as long as the administrator needs.
      while (waitpid(pid, &run.status, 0) < 0) {
        if (errno != EINTR) {
          run.error = errno;
          break;
        }
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  return run;
}

}  // namespace grelm_tool
