// SPDX-License-Identifier: Apache-2.0
#include "whole/private_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/retry_interrupted.h"
#include "text/escape.h"
#include "whole/file_lines.h"

namespace grelm_tool {
namespace {

// A live edit's directory, and a kept one's, with the same random end.
constexpr char kLivePrefix[] = "grelm-entry-edit-";
constexpr char kKeptPrefix[] = "grelm-entry-kept-";
constexpr size_t kRandomLength = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_letters() {
  unsigned char random[kRandomLength];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Uniqueness comes from mkdirat(); the clock only spreads the tries.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (size_t i = 0; i < kRandomLength; ++i) {
      random[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
    }
  }
  std::string out;
  for (unsigned char r : random) out += kLetters[r % (sizeof kLetters - 1)];
  return out;
}

bool is_live_name(const char* name) {
  size_t prefix = sizeof kLivePrefix - 1;
  if (strncmp(name, kLivePrefix, prefix) != 0 || strlen(name) != prefix + kRandomLength) {
    return false;
  }
  for (const char* c = name + prefix; *c; ++c) {
    if (strchr(kLetters, *c) == nullptr) return false;
  }
  return true;
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether no other user can take, swap or plant what this user makes in
// the directory: owned by root or by this user and writable by no one
// else, or sticky and root's (as /tmp is), where only the maker of a name
// may move it.
bool shields_its_entries(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return false;
  bool ours = status.st_uid == 0 || status.st_uid == geteuid();
  if (ours && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0;
}

// The directory at `path`, opened without following a link at its end,
// where it shields its entries; else -1.
int open_shielding(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !shields_its_entries(status)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Removes every entry of the directory open at `dir` that unlinkat()
// removes (the editor's swap files, backups), relative to it.
void empty_directory(int dir) {
  int listed = fcntl(dir, F_DUPFD_CLOEXEC, 3);
  if (listed < 0) return;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return;
  }
  // Rewound: the same open directory may have been listed before.
  rewinddir(entries);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  closedir(entries);
  for (const std::string& name : names) unlinkat(dir, name.c_str(), 0);
}

// Whether the directory open at `dir` holds nothing; false where it
// cannot be listed.
bool is_empty_directory(int dir) {
  int listed = fcntl(dir, F_DUPFD_CLOEXEC, 3);
  if (listed < 0) return false;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return false;
  }
  rewinddir(entries);
  bool empty = true;
  while (const dirent* entry = readdir(entries)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(entries);
  return empty;
}

// Removes the directory named `name` in `parent` if it is still the one
// open at `dir`, emptied first through `dir`.
void remove_directory(int parent, const std::string& name, int dir) {
  empty_directory(dir);
  struct stat held, there;
  if (fstat(dir, &held) == 0 && fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_inode(held, there)) {
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
}

// The private directories of this user's edits that were killed: named
// as a live one, its own, and locked by no running edit.
std::vector<std::string> remove_stale_directories(int parent, const std::string& parent_path) {
  std::vector<std::string> removed, names;
  int listed = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return removed;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return removed;
  }
  while (const dirent* entry = readdir(entries)) {
    if (is_live_name(entry->d_name)) names.push_back(entry->d_name);
  }
  closedir(entries);
  for (const std::string& name : names) {
    int dir = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) continue;
    struct stat status;
    // An empty one may be a live edit's between its making and its lock,
    // which the edit takes before it writes the copy there: it stays.
    if (fstat(dir, &status) == 0 && status.st_uid == geteuid() &&
        flock(dir, LOCK_EX | LOCK_NB) == 0 && !is_empty_directory(dir)) {
      remove_directory(parent, name, dir);
      removed.push_back(parent_path + "/" + name);
    }
    close(dir);
  }
  return removed;
}

}  // namespace

PrivateCopy::~PrivateCopy() {
  if (dir_fd_ >= 0) {
    if (!kept_) remove_directory(parent_fd_, dir_name_, dir_fd_);
    close(dir_fd_);
  }
  if (parent_fd_ >= 0) close(parent_fd_);
}

int PrivateCopy::make(const std::string& base, std::string_view bytes, std::string* what,
                      std::vector<std::string>* notes) {
  const char* tmpdir = getenv("TMPDIR");
  std::string chosen = tmpdir != nullptr ? tmpdir : "";
  while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  // A relative $TMPDIR would put the copy wherever the command runs.
  if (!chosen.empty() && chosen[0] == '/' && chosen != "/tmp") {
    parent_fd_ = open_shielding(chosen);
    if (parent_fd_ < 0) {
      notes->push_back("$TMPDIR (" + escaped(chosen) +
                       ") is not a directory that only root or this user may change, so the "
                       "copy goes under /tmp");
    }
  }
  if (parent_fd_ < 0) {
    chosen = "/tmp";
    parent_fd_ = open_shielding(chosen);
    if (parent_fd_ < 0) {
      *what = "cannot make a private directory: /tmp is not a directory that only root or this "
              "user may change (or sticky and root's)";
      return 0;
    }
  }
  parent_ = chosen;
  for (const std::string& stale : remove_stale_directories(parent_fd_, parent_)) {
    notes->push_back("removed " + escaped(stale) +
                     ", a private copy left by an edit that was stopped before its end");
  }
  *what = "cannot make a private directory in " + escaped(parent_);
  int made = -1;
  for (int tries = 0; made != 0 && tries < 100; ++tries) {
    dir_name_ = kLivePrefix + random_letters();
    made = mkdirat(parent_fd_, dir_name_.c_str(), 0700);
    if (made != 0 && errno != EEXIST) return errno;
  }
  if (made != 0) return errno;
  dir_path_ = parent_ + "/" + dir_name_;
  dir_fd_ = openat(parent_fd_, dir_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd_ < 0) return errno;
  struct stat status;
  if (fstat(dir_fd_, &status) != 0) return errno;
  if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
    *what = "the private directory " + escaped(dir_path_) + " is not this user's alone";
    return 0;
  }
  // Held while the edit runs: it tells a live edit's directory from one
  // that a killed edit left. Another edit's sweep for those may hold it
  // for a moment, to find the directory empty and leave it.
  if (grelm::retry_interrupted([&] { return flock(dir_fd_, LOCK_EX); }) != 0) return errno;
  base_ = base;
  path_ = dir_path_ + "/" + base_;
  *what = "cannot write the copy " + escaped(path_);
  int fd = openat(dir_fd_, base_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0600);
  if (fd < 0) return errno;
  int error = grelm::write_full(fd, bytes.data(), bytes.size());
  if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

int PrivateCopy::read(std::string* bytes) const {
  struct stat held, there;
  if (fstat(dir_fd_, &held) != 0) return errno;
  if (fstatat(parent_fd_, dir_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_inode(held, there)) {
    return -1;
  }
  int fd = grelm::retry_interrupted([&] {
    return openat(dir_fd_, base_.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
  if (error == 0) error = read_whole(fd, bytes);
  close(fd);
  return error;
}

void PrivateCopy::keep() {
  kept_ = true;
  std::string name = kKeptPrefix + dir_name_.substr(sizeof kLivePrefix - 1);
  struct stat held, there;
  if (fstat(dir_fd_, &held) != 0 ||
      fstatat(parent_fd_, dir_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_inode(held, there)) {
    return;
  }
  if (renameat2(parent_fd_, dir_name_.c_str(), parent_fd_, name.c_str(), RENAME_NOREPLACE) == 0) {
    dir_name_ = name;
    dir_path_ = parent_ + "/" + dir_name_;
    path_ = dir_path_ + "/" + base_;
  }
}

}  // namespace grelm_tool
