// Replacing the group file whole, so that a reader at any moment reads the
// old file or the new one: a temporary file beside it with its owner, mode
// and extended attributes, flushed, renamed over it, and the directory
// flushed. Editors exclude each other with flock() on the file itself.
#ifndef GRELM_TOOLS_FILE_REPLACE_H
#define GRELM_TOOLS_FILE_REPLACE_H

#include <sys/stat.h>

#include <functional>
#include <string>

namespace grelm_tool {

// What failed, for "grelm-entry: PATH: WHAT: REASON".
struct Fault {
  std::string what;  // "" when nothing failed
  int error = 0;     // errno, or 0 where `what` says it all
  bool failed() const { return !what.empty(); }
};

// The file that an edit of `path` replaces: `path` with its symbolic links
// followed, so that the links stay and the file they lead to changes.
struct EditTarget {
  std::string path;
  std::string dir;  // where the temporary file goes: the same file system
  std::string base;
};
Fault resolve_target(const char* path, EditTarget* target);

// The file open and locked against other editors (or found missing). The
// lock is on the open file, so it goes with the process, however it ends.
class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();
  int fd() const { return fd_; }
  bool exists() const { return fd_ >= 0; }
  const struct stat& status() const { return status_; }

 private:
  friend Fault lock_target(const EditTarget&, LockedFile*);
  int fd_ = -1;
  struct stat status_ = {};
};

// How long an editor waits for another one to finish.
inline constexpr int kLockWaitSeconds = 30;

// Opens the target and locks it, waiting up to kLockWaitSeconds; an editor
// that replaced it meanwhile leaves the lock on the old file, so the new
// one is opened and locked in turn. A missing file is no fault.
Fault lock_target(const EditTarget& target, LockedFile* file);

// Writes the new contents to the descriptor.
using WriteContents = std::function<Fault(int fd)>;

// For the tests: called when the new file is complete, before the checks
// that precede the rename.
using BeforeRename = std::function<void()>;

// Replaces the target with what `write` gives. The old file must still be
// the one that `file` locked, unchanged in identity, size and times (or
// still missing), or nothing is replaced: someone changed it since it was
// read. `raced` is set, and nothing replaced, when a missing file was
// created meanwhile. On any fault the old file stays and the temporary
// file is removed.
Fault replace_target(const EditTarget& target, const LockedFile& file, const WriteContents& write,
                     const BeforeRename& before_rename, bool* raced);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_FILE_REPLACE_H
