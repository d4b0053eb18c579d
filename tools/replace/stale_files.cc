// SPDX-License-Identifier: Apache-2.0
#include "replace/stale_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "replace/backup.h"
#include "replace/file_identity.h"
#include "replace/path_names.h"
#include "replace/temp_file.h"

namespace grelm_tool {
namespace {

bool is_temporary_name(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporaryRandomLength || !name.starts_with(prefix)) {
    return false;
  }
  for (size_t at = prefix.size(); at < name.size(); ++at) {
    if (strchr(kTemporaryLetters, name[at]) == nullptr) return false;
  }
  return true;
}

// Whether `name` is a regular file that no one holds a lock on: a live
// editor's new file is locked until it is put in place, and the old file
// that it then swaps out is the one it locked. A link to the locked file itself (a backup's, not yet
// renamed) waits until that file is replaced: removing it now would
// change the file's times, which the replacement checks.
bool is_stale(int dir, const std::string& name, const LockedFile& file, struct stat* seen) {
  if (fstatat(dir, name.c_str(), seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen->st_mode) ||
      same_file(*seen, file.status())) {
    return false;
  }
  int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat opened;
  bool free = fstat(fd, &opened) == 0 && same_file(opened, *seen) &&
              flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

template <typename Stale>
std::vector<std::string> remove_named(const EditTarget& target, const LockedFile& file,
                                      Stale stale) {
  std::vector<std::string> removed;
  if (!file.exists()) return removed;
  int dir = file.dir_fd();
  long name_max = fpathconf(dir, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::string prefixes[] = {temporary_prefix(target.base, name_max),
                                  temporary_prefix(backup_name(target.base), name_max)};
  int listed = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return removed;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return removed;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    for (const std::string& prefix : prefixes) {
      if (is_temporary_name(name, prefix)) names.push_back(name);
    }
  }
  closedir(entries);
  for (const std::string& name : names) {
    struct stat seen, now;
    if (!stale(dir, name, &seen)) continue;
    // Still the file found free: only editors name these files, and the
    // target's lock keeps them out.
    if (fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, seen)) {
      continue;
    }
    if (unlinkat(dir, name.c_str(), 0) == 0) removed.push_back(joined(target.dir, name));
  }
  return removed;
}

}  // namespace

std::vector<std::string> remove_stale_files(const EditTarget& target, const LockedFile& file) {
  return remove_named(target, file, [&](int dir, const std::string& name, struct stat* seen) {
    return is_stale(dir, name, file, seen);
  });
}

std::vector<std::string> remove_links_of_replaced(const EditTarget& target,
                                                  const LockedFile& file) {
  return remove_named(target, file, [&](int dir, const std::string& name, struct stat* seen) {
    return fstatat(dir, name.c_str(), seen, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(*seen, file.status());
  });
}

}  // namespace grelm_tool
