// SPDX-License-Identifier: Apache-2.0
// The new file of a replacement, kept as a lock file is: created beside
// the target under a name of its own, written through its descriptor,
// then committed, which puts it at the target's path so that a reader at
// any moment reads the old file or the new one, or rolled back, which
// removes it. One that is neither is rolled back when it goes.
#ifndef GRELM_TOOLS_REPLACE_TEMP_FILE_H
#define GRELM_TOOLS_REPLACE_TEMP_FILE_H

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "replace/fault.h"
#include "replace/locked_file.h"
#include "replace/new_file_access.h"
#include "replace/replace_options.h"
#include "replace/target.h"

namespace grelm_tool {

// The name of the temporary file for `base`: a dot, `base` cut to fit,
// ".grelm-entry-" and six random characters, at most `name_max` bytes.
inline constexpr size_t kTemporaryRandomLength = 6;
inline constexpr char kTemporaryLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
std::string temporary_name(const std::string& base, long name_max);
// The same without its random characters: what every one for `base` starts with.
std::string temporary_prefix(const std::string& base, long name_max);

// Blocks the signals that end a process by default and that a user or a
// service manager sends, while a temporary file exists: one that arrives
// then ends the process only once the file is renamed or removed.
class SignalsHeld {
 public:
  SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld();

 private:
  sigset_t before_;
};

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Creates the file, empty and readable by this user alone, in the
  // directory that `file` holds open, for the target that `file` locked;
  // both must outlive it. It stays locked (flock) until it is put in
  // place or rolled back, which tells it from one that a killed editor
  // left: those are removed first (take_stale_removed()).
  Fault create(const EditTarget& target, const LockedFile& file);

  // The paths of the files left by killed editors that create() and
  // commit() removed since this was last asked.
  std::vector<std::string> take_stale_removed() {
    std::vector<std::string> taken;
    taken.swap(stale_removed_);
    return taken;
  }

  // Where the new contents go.
  int fd() const { return fd_; }

  // What commit() gives the file where the target is missing.
  void set_new_file_access(const NewFileAccess& access) { new_access_ = access; }

  // Gives the file exactly the old file's owner, group, mode and extended
  // attributes (a new file those of set_new_file_access()), flushes it, and puts it at the target's path, if the old file is
  // still the one that `file` locked, unchanged in identity, size and
  // times, or still missing; else nothing is replaced. The old file is
  // kept as its backup (keep_backup()) first, and the new one is not put
  // in place without it. The old file is swapped out, not overwritten,
  // and checked once out: if it is not the file read, it is swapped back.
  // Then the directory is flushed. On any fault but one that is
  // replaced(), the old file stays, and the temporary file is removed
  // unless it holds someone else's file (the message then names it). A
  // missing file created meanwhile gives Kind::kCreatedMeanwhile.
  Fault commit(const ReplaceHooks& hooks = {});

  // Closes and removes the file, unless it was committed.
  void roll_back();

 private:
  void release_lock();
  // Gives it its access, flushes and closes it; `written` its status.
  Fault finish(struct stat* written);
  // The checks, the backup, then the exchange or rename; `keep` is set
  // where the temporary name holds a file that is not the new one, and
  // `later` to what is reported once the new file is in place.
  Fault put_in_place(const struct stat& written, const ReplaceHooks& hooks, bool* keep,
                     Fault* later);

  const EditTarget* target_ = nullptr;
  const LockedFile* file_ = nullptr;
  std::string name_;
  int fd_ = -1;
  int lock_fd_ = -1;  // the same open file as fd_, holding its lock until put in place
  std::vector<std::string> stale_removed_;
  bool named_ = false;  // name_ in the directory is ours to remove
  std::optional<SignalsHeld> held_;
  NewFileAccess new_access_;
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_REPLACE_TEMP_FILE_H
