// SPDX-License-Identifier: Apache-2.0
#include "replace/lock_holder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "io/retry_interrupted.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The pid of a line of /proc/locks, "ID: FLOCK ADVISORY WRITE PID
// MAJ:MIN:INODE START END", where it is a lock held on the file of
// `status`; 0 for any other line, and for a waiter's ("ID: -> FLOCK ...").
pid_t holder_in_line(const char* line, const struct stat& status) {
  char kind[16], mode[16], access[16];
  long pid = 0;
  unsigned int major_number = 0, minor_number = 0;
  unsigned long long inode = 0;
  int id = 0;
  if (sscanf(line, "%d: %15s %15s %15s %ld %x:%x:%llu", &id, kind, mode, access, &pid,
             &major_number, &minor_number, &inode) != 8) {
    return 0;
  }
  if (strcmp(kind, "FLOCK") != 0 || pid <= 0) return 0;
  if (major_number != major(status.st_dev) || minor_number != minor(status.st_dev) ||
      inode != static_cast<unsigned long long>(status.st_ino)) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Its command's name; false where the process has gone.
bool command_of(pid_t pid, std::string* command) {
  std::string path = "/proc/" + std::to_string(pid) + "/comm";
  int fd = grelm::retry_interrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return errno != ENOENT && errno != ESRCH;
  char name[64];
  ssize_t n = grelm::retry_interrupted([&] { return read(fd, name, sizeof name); });
  close(fd);
  if (n <= 0) return true;
  std::string_view text(name, static_cast<size_t>(n));
  if (text.ends_with('\n')) text.remove_suffix(1);
  *command = escaped(text);
  return true;
}

}  // namespace

LockHolder lock_holder(const struct stat& status) {
  LockHolder holder;
  FILE* locks = fopen("/proc/locks", "re");
  if (locks == nullptr) return holder;
  char* line = nullptr;
  size_t size = 0;
  while (holder.pid == 0 && getline(&line, &size, locks) >= 0) {
    holder.pid = holder_in_line(line, status);
  }
  free(line);
  fclose(locks);
  if (holder.pid != 0 && !command_of(holder.pid, &holder.command)) holder = {};
  return holder;
}

}  // namespace grelm_tool
