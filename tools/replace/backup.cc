// SPDX-License-Identifier: Apache-2.0
#include "replace/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "replace/file_identity.h"
#include "replace/path_names.h"
#include "replace/temp_file.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// Whether `name` in `dir` is the locked file itself.
bool is_locked_file(int dir, const std::string& name, const LockedFile& file) {
  struct stat there;
  return fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(there, file.status());
}

long name_max_of(int dir) {
  long name_max = fpathconf(dir, _PC_NAME_MAX);
  return name_max > 0 ? name_max : NAME_MAX;
}

// The names in `dir` that a backup's link takes before its rename and
// that are the locked file: what an editor killed between the two leaves.
nlink_t stray_backup_links(int dir, const std::string& backup, const LockedFile& file) {
  std::string prefix = temporary_prefix(backup, name_max_of(dir));
  int listed = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return 0;
  DIR* entries = fdopendir(listed);
  if (entries == nullptr) {
    close(listed);
    return 0;
  }
  nlink_t found = 0;
  while (const dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name.size() == prefix.size() + kTemporaryRandomLength && name.starts_with(prefix) &&
        is_locked_file(dir, name, file)) {
      ++found;
    }
  }
  closedir(entries);
  return found;
}

// A backup that could not be made for want of room has a code of its own:
// the edit waits on the administrator, not on the file.
Fault backup_fault(const std::string& what, int error) {
  bool no_room = error == ENOSPC || error == EDQUOT;
  return {what, error, Fault::Kind::kOldFileStays, no_room ? error_code::kNoBackupRoom : nullptr};
}

}  // namespace

Fault keep_backup(const EditTarget& target, const LockedFile& file) {
  if (!file.exists()) return {};
  int dir = file.dir_fd();
  std::string backup = backup_name(target.base);
  std::string what = "cannot keep the old file as " + escaped(joined(target.dir, backup));
  long name_max = name_max_of(dir);
  if (static_cast<long>(backup.size()) > name_max) {
    // No edit could ever keep one, so the edit goes on without it.
    return {"replaced, but no backup was kept, as its name " + escaped(joined(target.dir, backup)) +
                " would be longer than the file system allows",
            0, Fault::Kind::kReplaced, error_code::kNoBackupRoom};
  }
  // An edit that stopped after its backup leaves it behind.
  if (is_locked_file(dir, backup, file)) return {};
  std::string temp;
  int linked = -1;
  for (int tries = 0; linked != 0 && tries < 100; ++tries) {
    temp = temporary_name(backup, name_max);
    // By name, relative to the directory held open: linkat() follows no
    // link at the path, and what it linked is checked below.
    linked = linkat(dir, target.base.c_str(), dir, temp.c_str(), 0);
    if (linked != 0 && errno != EEXIST) break;
  }
  if (linked != 0) return backup_fault(what, errno);
  struct stat made;
  if (fstatat(dir, temp.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(made, file.status()) || !same_but_ctime(made, file.status())) {
    // Another file at the path, or the file changed, since the checks.
    unlinkat(dir, temp.c_str(), 0);
    return {kChangedSinceRead, 0, Fault::Kind::kOldFileStays, error_code::kChangedMeanwhile};
  }
  if (renameat(dir, temp.c_str(), dir, backup.c_str()) != 0) {
    int error = errno;
    unlinkat(dir, temp.c_str(), 0);
    return backup_fault(what, error);
  }
  return {};
}

nlink_t other_hard_links(const EditTarget& target, const LockedFile& file) {
  if (!file.exists() || file.status().st_nlink <= 1) return 0;
  nlink_t others = file.status().st_nlink - 1;
  std::string backup = backup_name(target.base);
  if (is_locked_file(file.dir_fd(), backup, file)) --others;
  if (others > 0) others -= std::min(others, stray_backup_links(file.dir_fd(), backup, file));
  return others;
}

}  // namespace grelm_tool
