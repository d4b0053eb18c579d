// Replacing the group file whole, so that a reader at any moment reads the
// old file or the new one: a temporary file beside it with exactly its
// owner, mode and extended attributes, flushed, swapped with it, and the
// directory flushed. Editors exclude each other with flock() on the file
// itself; a hand edit that lands meanwhile is kept, not overwritten.
#ifndef GRELM_TOOLS_FILE_REPLACE_H
#define GRELM_TOOLS_FILE_REPLACE_H

#include <sys/stat.h>

#include <functional>
#include <string>

namespace grelm_tool {

// What failed, for "grelm-entry: PATH: WHAT: REASON".
struct Fault {
  std::string what;       // "" when nothing failed
  int error = 0;          // errno, or 0 where `what` says it all
  bool replaced = false;  // the new file is in place all the same
  bool failed() const { return !what.empty(); }
};

// The file that an edit of `path` replaces: `path` with its symbolic links
// followed, so that the links stay and the file they lead to changes.
struct EditTarget {
  std::string path;
  std::string dir;  // where the temporary file goes: the same file system
  std::string base;
};

// Follows the links of `path` as the kernel would for this user with
// fs.protected_symlinks set, whatever it is set to: not a link that
// another user planted in a sticky directory that all may write, unless
// that user owns the directory. A link to a missing file is refused, so
// that nothing is ever created where another user's link points.
Fault resolve_target(const char* path, EditTarget* target);

// The file open and locked against other editors (or found missing), and
// its directory, open, so that every later step names the same one. The
// lock is on the open file, so it goes with the process, however it ends.
class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();
  int fd() const { return fd_; }
  int dir_fd() const { return dir_fd_; }
  bool exists() const { return fd_ >= 0; }
  const struct stat& status() const { return status_; }

 private:
  friend Fault lock_target(const EditTarget&, LockedFile*, int);
  int fd_ = -1;
  int dir_fd_ = -1;
  struct stat status_ = {};
};

// How long an editor waits for another one to finish.
inline constexpr int kLockWaitSeconds = 30;

// Opens the target and locks it, waiting up to `wait_seconds`; an editor
// that replaced it meanwhile leaves the lock on the old file, so the new
// one is opened and locked in turn. A missing file is no fault.
Fault lock_target(const EditTarget& target, LockedFile* file, int wait_seconds = kLockWaitSeconds);

// Writes the new contents to the descriptor.
using WriteContents = std::function<Fault(int fd)>;

// For the tests: moments at which to make a hand edit.
struct ReplaceHooks {
  std::function<void()> before_checks;  // the new file complete
  std::function<void()> before_swap;    // the checks passed
};

// The name of the temporary file for `base`: a dot, `base` cut to fit,
// ".grelm-entry-" and six random characters, at most `name_max` bytes.
std::string temporary_name(const std::string& base, long name_max);

// Replaces the target with what `write` gives. The old file must still be
// the one that `file` locked, unchanged in identity, size and times (or
// still missing), or nothing is replaced: someone changed it since it was
// read. The old file is swapped out, not overwritten, and checked once
// out: if it is not the file read, it is swapped back. `raced` is set, and
// nothing replaced, when a missing file was created meanwhile. On any
// fault but one with `replaced`, the old file stays, and the temporary
// file is removed unless it holds someone else's file (the message then
// names it).
Fault replace_target(const EditTarget& target, const LockedFile& file, const WriteContents& write,
                     const ReplaceHooks& hooks, bool* raced);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_FILE_REPLACE_H
