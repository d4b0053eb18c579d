// SPDX-License-Identifier: Apache-2.0
#include "whole/own_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "check/check.h"
#include "io/retry_interrupted.h"
#include "lookup/group_file_source.h"
#include "lookup/group_line.h"
#include "text/error_codes.h"
#include "text/escape.h"
#include "whole/answers.h"
#include "whole/file_lines.h"

namespace grelm_tool {
namespace {

// The source may be any file that a mistyped path names, a secret among
// them: a message quotes at most this much of any name read from it.
constexpr size_t kShownBytes = 32;

// `error` is either an errno or the value that grelm::not_regular_file() makes from a file's mode,
// so both kinds go through this one way out. Plain output leaves the wording to cannot_read();
// JSON needs a code as well.
int cannot_read_source(Voice& voice, int error) {
  if (!voice.json()) return cannot_read(voice.err(), voice.file(), error);
  const char* code = error == ENOENT                        ? error_code::kMissingFile
                     : grelm::is_not_regular_file(error) ? error_code::kNotRegular
                                                          : error_code::kIoError;
  return voice.error(code, cannot_read_text(error), 2);
}

}  // namespace

int read_own_source(Voice& voice, std::string* bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; fstat() below then turns both away.
  int fd = grelm::retry_interrupted(
      [&] { return open(voice.file(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return cannot_read_source(voice, errno);
  struct stat status;
  int error = 0;
  // Asked of the open descriptor, not the path, so the file judged is the one read even if the
  // path is renamed meanwhile.
  if (fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = grelm::not_regular_file(status.st_mode);
  } else {
    error = read_whole(fd, bytes);
  }
  // `error` already holds the errno, which close() may overwrite.
  close(fd);
  if (error != 0) return cannot_read_source(voice, error);
  size_t line = 1;
  for (size_t at = 0; at < bytes->size(); ++at) {
    if ((*bytes)[at] == '\0') {
      return voice.error_at(error_code::kBadSource, line,
                            "refused: the line holds a NUL byte, so the lookup would ignore it",
                            1);
    }
    line += (*bytes)[at] == '\n';
  }
  Answers answers = answers_of(*bytes);
  if (answers.user_count() == 0) {
    return voice.error(error_code::kBadSource,
                       "refused: it lists no group with a member, so there is nothing to import",
                       1);
  }
  // Stays -1 unless a user is refused; the loop goes on after a refusal, so one run reports every
  // such user.
  int refused = -1;
  for (size_t i = 0; i < answers.user_count(); ++i) {
    std::string_view user = answers.user(i);
    if (size_t lines = answers.lines_of(user); lines > grelm::kMaxGroups) {
      refused = voice.error(error_code::kBadSource,
                            "refused: user " + quoted_prefix(user, kShownBytes) + " is on " +
                                std::to_string(lines) + " lines; a user on more than " +
                                std::to_string(grelm::kMaxGroups) +
                                " lines gets no groups at all",
                            1);
    }
  }
  return refused;
}

}  // namespace grelm_tool
