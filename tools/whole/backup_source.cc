// SPDX-License-Identifier: Apache-2.0
#include "whole/backup_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "check/check.h"
#include "io/retry_interrupted.h"
#include "text/error_codes.h"
#include "text/escape.h"
#include "whole/file_lines.h"

namespace grelm_tool {

// Finds and opens the backup, then runs one chain of tests in which the first failure sets the
// exit status and skips the rest. The bytes are read last, so `*bytes` is left alone by any
// refusal before that. A status still at -1 at the end means that no test refused and the caller
// may go on.
int read_backup_source(Voice& voice, std::string* bytes) {
  std::string file, backup;
  if (!backup_paths(voice.file(), &file, &backup)) {
    return voice.error(error_code::kNoBackup, "there is no backup to restore", 1);
  }
  const std::string named = "the backup " + quoted(backup);
  // Not followed: a link in the backup's place could name any file.
  int fd = grelm::retry_interrupted([&] {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one, and the file's
    // type is only known after the open.
    return open(backup.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  });
  if (fd < 0) {
    // Kept at once, since building the messages below may change errno.
    int error = errno;
    if (error == ENOENT) return voice.error(error_code::kNoBackup, named + " is missing", 1);
    if (error == ELOOP) {
      return voice.error(error_code::kUnsafeBackup,
                         "refused: " + named + " is a symbolic link, not a regular file", 1);
    }
    return voice.error(error_code::kIoError, named + ": " + cannot_read_text(error), 2);
  }
  struct stat kept, now;
  int status = -1;
  // Asked of the descriptor, not of the path, so the type and owner judged are those of the very
  // file read below.
  if (fstat(fd, &kept) != 0) {
    status = voice.error(error_code::kIoError, named + ": " + cannot_read_text(errno), 2);
  } else if (!S_ISREG(kept.st_mode)) {
    status = voice.error(error_code::kUnsafeBackup,
                         "refused: " + named + " is not a regular file", 1);
  } else if (stat(file.c_str(), &now) == 0 && kept.st_uid != now.st_uid) {
    // Whoever owns it could have written what would be put back.
    status = voice.error(error_code::kUnsafeBackup,
                         "refused: " + named + " belongs to uid " + std::to_string(kept.st_uid) +
                             ", the file to uid " + std::to_string(now.st_uid),
                         1);
  } else if (std::string wider = wider_backup(voice.file()); !wider.empty()) {
    status = voice.error(error_code::kUnsafeBackup, "refused: " + wider, 1);
  } else if (int error = read_whole(fd, bytes); error != 0) {
    status = voice.error(error_code::kIoError, named + ": " + cannot_read_text(error), 2);
  }
  close(fd);
  return status;
}

}  // namespace grelm_tool
