// SPDX-License-Identifier: Apache-2.0
#include "group_file_sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "grelm_entry.h"

namespace grelm_test {
namespace {

// Gives each test body a child process with its own /etc/apache2 and carries one string back
// through a pipe. run_sandboxed() forks, the child calls enter_private_etc() and then the body,
// and the parent reads to the end before it waits. This exit status marks a child that could not
// set up its namespace; the pipe then holds the reason in place of the body's output. Bodies use
// write_group_file() and lookup(), and encode() and decode() take the answers across as text.
constexpr int kUnavailable = 77;

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_file(const char* path, const std::string& contents) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, contents);
  return close(fd) == 0 && ok;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Reads errno, so it has to be called before another call can change it.
std::string why(const char* step) { return std::string(step) + ": " + strerror(errno); }

}  // namespace

std::string enter_private_etc() {
  // The ids are read before unshare(): in a new user namespace they stay unmapped until the maps
  // below are written.
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return why("unshare(CLONE_NEWNS)");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return why("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    }
    // Without privilege, the kernel accepts a gid_map only after setgroups has been denied, so
    // this order matters. Each map makes the caller's own id 0 inside.
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return why("mapping the user namespace");
    }
  }
  // Without this, mounts below would propagate back to the machine.
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
    return why("making / private");
  }
  struct stat st;
  if (stat("/etc/apache2", &st) == 0 && S_ISDIR(st.st_mode)) {
    if (mount("tmpfs", "/etc/apache2", "tmpfs", 0, "mode=0755") != 0) {
      return why("mounting a tmpfs on /etc/apache2");
    }
    return "";
  }
  // The machine has no /etc/apache2: rather than create one there, cover
  // /etc in this namespace alone and make the directory inside.
  if (mount("tmpfs", "/etc", "tmpfs", 0, "mode=0755") != 0) {
    return why("mounting a tmpfs on /etc");
  }
  if (mkdir("/etc/apache2", 0755) != 0) return why("mkdir /etc/apache2");
  return "";
}

SandboxRun run_sandboxed(const std::function<std::string()>& body) {
  SandboxRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    // A failed pipe says nothing about namespaces, so it counts as available but not ok: the test
    // fails and is not skipped.
    run.available = true;
    run.reason = why("pipe2");
    return run;
  }
  // Output still buffered at the fork would be held by both processes and could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string failure = enter_private_etc();
    if (!failure.empty()) {
      write_all(fds[1], failure);
      _exit(kUnavailable);
    }
    _exit(write_all(fds[1], body()) ? 0 : 1);
  }
  // While the parent holds a write end, read_all() would never meet the end of the pipe.
  close(fds[1]);
  // Read before waiting: a child whose output fills the pipe blocks until someone reads it.
  run.output = read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.available = !(WIFEXITED(status) && WEXITSTATUS(status) == kUnavailable);
  run.ok = run.available && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.available) {
    run.reason = "no private mount namespace: " + run.output;
  } else if (!run.ok) {
    run.reason = "sandboxed child failed, status " + std::to_string(status);
  }
  return run;
}

bool write_group_file(const std::string& contents) {
  // The temporary name is in the same directory, so rename() stays within one file system and can
  // replace the file in one step.
  std::string temp = std::string(kGroupFilePath) + ".new";
  return write_file(temp.c_str(), contents) && rename(temp.c_str(), kGroupFilePath) == 0;
}

Groups lookup(const char* user) {
  char** raw = grelm_entry_get_groups(user);
  if (raw == nullptr) return std::nullopt;
  // The names are copied before the library's array is freed.
  std::vector<std::string> names(raw, raw + g_strv_length(raw));
  grelm_entry_free_groups(raw);
  return names;
}

// Length-prefixed, so names may hold any byte.
std::string encode(const Groups& groups) {
  // "N" for no answer stays distinct from "L" for an empty list. The names "ab" and "" give
  // "L2:ab0:".
  if (!groups) return "N";
  std::string out = "L";
  for (const std::string& name : *groups) out += std::to_string(name.size()) + ":" + name;
  return out;
}

Groups decode(const std::string& text) {
  if (text.empty() || text[0] != 'L') return std::nullopt;
  std::vector<std::string> names;
  size_t pos = 1;
  // For "L2:ab0:", the colon at 2 gives length 2 and the name "ab", and pos moves to 5; the next
  // length is 0, and pos reaches the size, 7. The text has to come from encode(), as lengths are
  // not checked.
  while (pos < text.size()) {
    size_t colon = text.find(':', pos);
    size_t length = std::stoul(text.substr(pos, colon - pos));
    names.push_back(text.substr(colon + 1, length));
    pos = colon + 1 + length;
  }
  return names;
}

std::string describe(const Groups& groups) {
  if (!groups) return "NULL";
  std::string out = "[";
  for (size_t i = 0; i < groups->size(); ++i) out += (i ? ", \"" : "\"") + (*groups)[i] + "\"";
  return out + "]";
}

}  // namespace grelm_test
