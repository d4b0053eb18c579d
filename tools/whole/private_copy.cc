/*
 * Holds a copy of some bytes in a new directory while another program changes it, then reads the
 * result back. make() has to succeed before read() has a file to open, and the destructor removes
 * the directory unless keep() was called.
 */
#include "whole/private_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/retry_interrupted.h"
#include "whole/file_lines.h"

namespace grelm_tool {
namespace {

std::string temporary_directory() {
  const char* dir = getenv("TMPDIR");
  // A relative $TMPDIR would put the copy wherever the command runs.
  if (dir == nullptr || dir[0] != '/') return "/tmp";
  // "/var/tmp//" becomes "/var/tmp", while "/" alone stays.
  std::string out = dir;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

PrivateCopy::~PrivateCopy() {
  if (kept_ || dir_.empty()) return;
  // The editor's own leftovers (a swap file, a backup) go with the copy.
  if (DIR* dir = opendir(dir_.c_str())) {
    // The names are gathered first because removing entries during readdir() leaves it unspecified
    // which ones it still returns.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) unlinkat(dirfd(dir), name.c_str(), 0);
    closedir(dir);
  }
  rmdir(dir_.c_str());
}

int PrivateCopy::make(const std::string& base, std::string_view bytes, std::string* what) {
  std::string name = temporary_directory() + "/grelm-entry-XXXXXX";
  // mkdtemp() makes it 0700: no other user can reach the copy.
  if (mkdtemp(name.data()) == nullptr) {
    *what = "cannot make a private directory in " + temporary_directory();
    return errno;
  }
  // Set before the copy is written, so that the destructor removes the directory even when a step
  // below fails.
  dir_ = name;
  path_ = dir_ + "/" + base;
  *what = "cannot write the copy " + path_;
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int error = grelm::write_full(fd, bytes.data(), bytes.size());
  // close() can report a late write error, but must not replace an earlier one.
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

int PrivateCopy::read(std::string* bytes) const {
  int fd = grelm::retry_interrupted([&] {
    // The path is opened afresh, as an editor may have put a new file there. O_NONBLOCK keeps a
    // FIFO from blocking the open, and the check below then rejects it.
    return open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
  if (error == 0) error = read_whole(fd, bytes);
  close(fd);
  return error;
}

}  // namespace grelm_tool
