#include "file_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace grelm_tool {
namespace {

// Links are followed as the kernel follows them, up to its own limit.
constexpr int kMaxLinks = 40;

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a hand edit in place or a replacement changes.
bool unchanged(const struct stat& a, const struct stat& b) {
  return same_file(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void pause_briefly(long milliseconds) {
  struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

double seconds_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int close_checked(int fd) {
  // Linux releases the descriptor even when close() fails; never retry.
  return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// The extended attributes of `from` (an ACL, a security label) on `to`.
Fault copy_attributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
    if (size < 0) return {"cannot list its extended attributes", errno};
    names.resize(static_cast<size_t>(size));
    if (size == 0) return {};
    size = flistxattr(from, names.data(), names.size());
    if (size < 0 && errno == ERANGE) continue;  // they grew meanwhile
    if (size < 0) return {"cannot list its extended attributes", errno};
    names.resize(static_cast<size_t>(size));
    break;
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<size_t>(size));
      size = fgetxattr(from, name, value.data(), value.size());
    }
    if (size < 0) return {std::string("cannot read its extended attribute ") + name, errno};
    value.resize(static_cast<size_t>(size));
    // A security module may have given the new file the same label
    // already, and setting it may need a privilege that the user lacks.
    ssize_t has = fgetxattr(to, name, nullptr, 0);
    if (has == size) {
      std::vector<char> now(value.size());
      if (fgetxattr(to, name, now.data(), now.size()) == size && now == value) continue;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      return {std::string("cannot give the new file its extended attribute ") + name, errno};
    }
  }
  return {};
}

// Owner, group, mode and extended attributes of the old file; a new file
// is readable by all, as the web server must read it.
Fault copy_metadata(const LockedFile& file, int to) {
  if (!file.exists()) {
    if (fchmod(to, 0644) != 0) return {"cannot set the new file's mode", errno};
    return {};
  }
  const struct stat& old = file.status();
  struct stat now;
  if (fstat(to, &now) != 0) return {"cannot read the new file's status", errno};
  // Only where it differs: an owner may not chown, even to itself, on some
  // file systems. chown() clears set-id bits, so the mode comes after it.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(to, old.st_uid, old.st_gid) != 0) {
    return {"cannot give the new file the owner " + std::to_string(old.st_uid) + ":" +
                std::to_string(old.st_gid) + " of the old one",
            errno};
  }
  if (fchmod(to, old.st_mode & 07777) != 0) return {"cannot set the new file's mode", errno};
  return copy_attributes(file.fd(), to);
}

// Blocks the signals that end a process by default and that a user or a
// service manager sends, while a temporary file exists: one that arrives
// then ends the process only once the file is renamed or removed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

Fault resolve_target(const char* path, EditTarget* target) {
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return {"cannot look it up", errno};
      break;  // a file to create, perhaps at the end of a dangling link
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMaxLinks) return {"cannot follow its links", ELOOP};
    std::vector<char> to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return {"cannot read its link", errno};
    if (static_cast<size_t>(n) == to.size()) return {"cannot read its link", ENAMETOOLONG};
    std::string link(to.data(), static_cast<size_t>(n));
    at = link.starts_with('/') ? link : dir_of(at) + "/" + link;
  }
  target->path = at;
  target->dir = dir_of(at);
  size_t slash = at.rfind('/');
  target->base = slash == std::string::npos ? at : at.substr(slash + 1);
  return {};
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
}

Fault lock_target(const EditTarget& target, LockedFile* file) {
  double deadline = seconds_now() + kLockWaitSeconds;
  for (;;) {
    if (file->fd_ >= 0) close(file->fd_);
    // O_NONBLOCK: a FIFO put at the path must not hang the command.
    int fd;
    do {
      fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    file->fd_ = fd;
    if (fd < 0) return errno == ENOENT ? Fault() : Fault{"cannot open it", errno};
    if (fstat(fd, &file->status_) != 0) return {"cannot read its status", errno};
    if (S_ISDIR(file->status_.st_mode)) return {"cannot edit it", EISDIR};
    if (!S_ISREG(file->status_.st_mode)) return {"not a regular file, so it cannot be replaced", 0};
    // Polled rather than blocking, so that the wait has an end without a
    // timer signal.
    long pause = 1;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return {"cannot lock it", errno};
      if (seconds_now() > deadline) {
        return {
            "another editor has held its lock for " + std::to_string(kLockWaitSeconds) + " seconds",
            0};
      }
      pause_briefly(pause);
      pause = std::min(pause * 2, 50L);
    }
    struct stat now;
    if (stat(target.path.c_str(), &now) == 0 && same_file(now, file->status_)) {
      // Read again under the lock: the last editor may have changed it.
      if (fstat(fd, &file->status_) != 0) return {"cannot read its status", errno};
      return {};
    }
  }
}

Fault replace_target(const EditTarget& target, const LockedFile& file, const WriteContents& write,
                     const BeforeRename& before_rename, bool* raced) {
  *raced = false;
  SignalsHeld held;
  std::string temp = target.dir + "/." + target.base + ".grelm-entry-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {"cannot create a temporary file in " + target.dir, errno};
  Fault fault = write(fd);
  if (!fault.failed()) fault = copy_metadata(file, fd);
  if (!fault.failed() && fsync(fd) != 0) fault = {"cannot flush the new file to disk", errno};
  if (int error = close_checked(fd); !fault.failed() && error != 0) {
    fault = {"cannot write the new file", error};
  }
  if (!fault.failed() && before_rename) before_rename();
  if (!fault.failed()) {
    struct stat now;
    bool there = stat(target.path.c_str(), &now) == 0;
    struct stat open_now;
    bool changed = file.exists()
                       ? !there || !unchanged(now, file.status()) ||
                             fstat(file.fd(), &open_now) != 0 || !unchanged(open_now, file.status())
                       : there;
    if (changed && !file.exists()) {
      *raced = true;
      fault = {"created by someone else meanwhile", 0};
    } else if (changed) {
      fault = {
          "changed since it was read (its identity, size or times differ), so it was "
          "left as it is; run the command again",
          0};
    }
  }
  if (!fault.failed()) {
    // A missing file is created only if it is still missing: another
    // creator's file is not overwritten.
    int renamed = file.exists() ? rename(temp.c_str(), target.path.c_str())
                                : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.path.c_str(),
                                            RENAME_NOREPLACE);
    if (renamed != 0 && !file.exists() && errno == EINVAL) {
      // No RENAME_NOREPLACE on this file system: link() refuses as well.
      renamed = link(temp.c_str(), target.path.c_str());
      if (renamed == 0) unlink(temp.c_str());
    }
    if (renamed == 0) {
      int dir = open(target.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0 || fsync(dir) != 0) {
        int error = errno;
        if (dir >= 0) close(dir);
        return {"replaced, but the directory " + target.dir + " could not be flushed to disk",
                error};
      }
      close(dir);
      return {};
    }
    *raced = !file.exists() && errno == EEXIST;
    fault = {"cannot rename the new file over it", errno};
  }
  unlink(temp.c_str());
  return fault;
}

}  // namespace grelm_tool
