#include "file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "escape.h"
#include "file_replace_attributes.h"

namespace grelm_tool {
namespace {

// Links are followed as the kernel follows them, up to its own limit.
constexpr int kMaxLinks = 40;

constexpr char kChangedSinceRead[] =
    "changed since it was read (its identity, size or times differ), so it was left as it is; "
    "run the command again";

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// The names of `path` between its slashes, last first, to be taken from
// the back.
void push_components(const std::string& path, std::vector<std::string>* left) {
  std::vector<std::string> names;
  for (size_t at = 0; at < path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  left->insert(left->end(), names.rbegin(), names.rend());
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a hand edit changes but a rename does not: the exchange moves the
// ctime of both files.
bool same_but_ctime(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
         a.st_gid == b.st_gid;
}

// What a hand edit in place or a replacement changes.
bool unchanged(const struct stat& a, const struct stat& b) {
  return same_file(a, b) && same_but_ctime(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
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

// fs.protected_symlinks: in a sticky directory that all may write, a link
// is followed only by its owner, or where the directory's owner made it.
Fault may_follow(const std::string& link, const struct stat& status) {
  struct stat dir;
  if (stat(dir_of(link).c_str(), &dir) != 0) {
    return {"cannot look up the directory of its link " + escaped(link), errno};
  }
  bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || status.st_uid == geteuid() || status.st_uid == dir.st_uid) return {};
  return {"will not follow the symbolic link " + escaped(link) + " of user " +
              std::to_string(status.st_uid) +
              " in a sticky directory that all may write, as the kernel would not",
          0};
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

// Whether the file at the path is still the one read and locked (or still
// missing), just before it is replaced.
Fault still_as_read(const EditTarget& target, const LockedFile& file, bool* raced) {
  struct stat now;
  bool there = fstatat(file.dir_fd(), target.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (!file.exists()) {
    if (!there) return {};
    *raced = true;
    return {"created by someone else meanwhile", 0};
  }
  struct stat open_now;
  if (!there || !unchanged(now, file.status()) || fstat(file.fd(), &open_now) != 0 ||
      !unchanged(open_now, file.status())) {
    return {kChangedSinceRead, 0};
  }
  return {};
}

// A missing file is created only if it is still missing: another
// creator's file is not overwritten.
Fault create(const EditTarget& target, int dir, const std::string& temp, bool* raced) {
  int renamed = renameat2(dir, temp.c_str(), dir, target.base.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && errno == EINVAL) {
    // No RENAME_NOREPLACE on this file system: link() refuses as well.
    renamed = linkat(dir, temp.c_str(), dir, target.base.c_str(), 0);
    if (renamed == 0) unlinkat(dir, temp.c_str(), 0);
  }
  if (renamed == 0) return {};
  *raced = errno == EEXIST;
  return {"cannot rename the new file over it", errno};
}

// Swaps the new file in, so that the old one is not gone until it is
// known to be the file read: a hand edit by rename that landed after the
// checks is what comes out, and it is swapped back. What comes out is held
// to all that unchanged() holds but its ctime. `keep` is set where the
// temporary name holds a file that is not the new one.
Fault swap_in(const EditTarget& target, const LockedFile& file, const std::string& temp,
              const struct stat& written, bool* keep) {
  int dir = file.dir_fd();
  const char* base = target.base.c_str();
  if (renameat2(dir, temp.c_str(), dir, base, RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return {"cannot rename the new file over it", errno};
    // No exchange on this file system: a hand edit between the checks and
    // this rename is overwritten (the manual page says so).
    if (renameat(dir, temp.c_str(), dir, base) != 0) {
      return {"cannot rename the new file over it", errno};
    }
    return {};
  }
  struct stat out;
  if (fstatat(dir, temp.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && same_file(out, file.status()) &&
      same_but_ctime(out, file.status())) {
    if (unlinkat(dir, temp.c_str(), 0) != 0) {
      *keep = true;
      return {"replaced, but the old file could not be removed from " +
                  escaped(joined(target.dir, temp)),
              errno, true};
    }
    return {};
  }
  std::string kept = escaped(joined(target.dir, temp));
  if (renameat2(dir, temp.c_str(), dir, base, RENAME_EXCHANGE) != 0) {
    *keep = true;
    return {"replaced, but it had changed since it was read, and the changed file, kept as " +
                kept + ", could not be put back",
            errno, true};
  }
  struct stat back;
  if (fstatat(dir, temp.c_str(), &back, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(back, written)) {
    *keep = true;
    return {
        "changed twice while it was being replaced; the file that stood there last is kept as " +
            kept,
        0};
  }
  return {kChangedSinceRead, 0};
}

Fault flush_directory(const EditTarget& target, int dir) {
  if (fsync(dir) == 0) return {};
  return {"replaced, but the directory " + target.dir + " could not be flushed to disk", errno,
          true};
}

}  // namespace

Fault resolve_target(const char* path, EditTarget* target) {
  std::string from = path;
  if (from.empty()) return {"cannot look it up", ENOENT};
  std::string done = from.starts_with('/') ? "/" : "";  // no link in it
  std::vector<std::string> left;
  push_components(from, &left);
  bool last_from_link = false;
  bool last_is_dir = from.ends_with('/');
  int links = 0;
  while (!left.empty()) {
    std::string name = std::move(left.back());
    left.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // `done` holds no link, so its parent is the text before its last name.
      size_t slash = done.rfind('/');
      std::string last = done.substr(slash == std::string::npos ? 0 : slash + 1);
      if (last.empty() || last == "..") {
        done = joined(done, "..");
      } else {
        done = slash == std::string::npos ? "" : slash == 0 ? "/" : done.substr(0, slash);
      }
      continue;
    }
    std::string at = joined(done, name);
    struct stat status;
    if (lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) return {"cannot look it up", errno};
      if (left.empty() && last_from_link) {
        return {"its symbolic link leads to " + escaped(at) +
                    ", which is missing, and no file is created through a link",
                0};
      }
      // A missing directory on the way, which opening it reports.
      done = at;
      while (!left.empty()) {
        done = joined(done, left.back());
        left.pop_back();
      }
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      done = at;
      if (left.empty() && S_ISDIR(status.st_mode)) return {"cannot edit it", EISDIR};
      continue;
    }
    if (++links > kMaxLinks) return {"cannot follow its links", ELOOP};
    if (Fault fault = may_follow(at, status); fault.failed()) return fault;
    std::vector<char> to(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return {"cannot read its link", errno};
    if (static_cast<size_t>(n) == to.size()) return {"cannot read its link", ENAMETOOLONG};
    std::string link(to.data(), static_cast<size_t>(n));
    last_from_link = last_from_link || left.empty();
    if (link.starts_with('/')) done = "/";
    push_components(link, &left);
  }
  size_t slash = done.rfind('/');
  std::string base = slash == std::string::npos ? done : done.substr(slash + 1);
  if (base.empty() || base == "..") return {"cannot edit it", EISDIR};
  if (last_is_dir) return {"cannot look it up", ENOTDIR};
  target->path = done;
  target->dir = dir_of(done);
  target->base = base;
  return {};
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) close(fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
}

Fault lock_target(const EditTarget& target, LockedFile* file, int wait_seconds) {
  double deadline = seconds_now() + wait_seconds;
  if (file->dir_fd_ < 0) {
    file->dir_fd_ = open(target.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // A missing directory holds a missing file; creating it says why not.
    if (file->dir_fd_ < 0)
      return errno == ENOENT ? Fault()
                             : Fault{"cannot open its directory " + escaped(target.dir), errno};
  }
  for (;;) {
    if (file->fd_ >= 0) close(file->fd_);
    // O_NONBLOCK: a FIFO put at the path must not hang the command.
    // O_NOFOLLOW: a link put there since it was resolved is not followed.
    int fd;
    do {
      fd = openat(file->dir_fd_, target.base.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    file->fd_ = fd;
    if (fd < 0 && errno == ELOOP) {
      return {"it was made a symbolic link while it was being opened; run the command again", 0};
    }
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
        return {"another editor has held its lock for " + std::to_string(wait_seconds) + " seconds",
                0};
      }
      pause_briefly(pause);
      pause = std::min(pause * 2, 50L);
    }
    struct stat now;
    if (fstatat(file->dir_fd_, target.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now, file->status_)) {
      // Read again under the lock: the last editor may have changed it.
      if (fstat(fd, &file->status_) != 0) return {"cannot read its status", errno};
      return {};
    }
  }
}

std::string temporary_name(const std::string& base, long name_max) {
  static constexpr char kMark[] = ".grelm-entry-";
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t kRandom = 6;
  constexpr size_t kFixed = 1 + sizeof kMark - 1 + kRandom;
  size_t room = name_max > static_cast<long>(kFixed) ? static_cast<size_t>(name_max) - kFixed : 0;
  std::string name = "." + base.substr(0, std::min(base.size(), room)) + kMark;
  unsigned char random[kRandom];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Uniqueness comes from O_EXCL; the clock only spreads the tries.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (size_t i = 0; i < kRandom; ++i)
      random[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
  }
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

Fault replace_target(const EditTarget& target, const LockedFile& file, const WriteContents& write,
                     const ReplaceHooks& hooks, bool* raced) {
  *raced = false;
  int dir = file.dir_fd();
  if (dir < 0) return {"cannot create a temporary file in " + target.dir, ENOENT};
  SignalsHeld held;
  long name_max = fpathconf(dir, _PC_NAME_MAX);
  std::string temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = temporary_name(target.base, name_max > 0 ? name_max : NAME_MAX);
    fd = openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {"cannot create a temporary file in " + target.dir, errno};
  Fault fault = write(fd);
  if (!fault.failed()) {
    if (!file.exists()) {
      // A new file is readable by all, as the web server must read it.
      if (fchmod(fd, 0644) != 0) fault = {"cannot set the new file's mode", errno};
    } else {
      fault = copy_access(file.fd(), file.status(), fd);
    }
  }
  if (!fault.failed() && fsync(fd) != 0) fault = {"cannot flush the new file to disk", errno};
  struct stat written = {};
  if (!fault.failed() && fstat(fd, &written) != 0) {
    fault = {"cannot read the new file's status", errno};
  }
  if (int error = close_checked(fd); !fault.failed() && error != 0) {
    fault = {"cannot write the new file", error};
  }
  if (!fault.failed() && hooks.before_checks) hooks.before_checks();
  if (!fault.failed()) fault = still_as_read(target, file, raced);
  if (!fault.failed() && hooks.before_swap) hooks.before_swap();
  bool keep = false;
  if (!fault.failed()) {
    fault = file.exists() ? swap_in(target, file, temp, written, &keep)
                          : create(target, dir, temp, raced);
    if (!fault.failed()) return flush_directory(target, dir);
  }
  if (!keep) unlinkat(dir, temp.c_str(), 0);
  return fault;
}

}  // namespace grelm_tool
