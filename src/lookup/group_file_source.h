// SPDX-License-Identifier: Apache-2.0
// The group file as a source: opening it, reading it to its real end,
// and telling whether it changed meanwhile; the lookup over it, and the
// reading of its whole lines for the maintainers' command.
#ifndef GRELM_LOOKUP_GROUP_FILE_SOURCE_H
#define GRELM_LOOKUP_GROUP_FILE_SOURCE_H

#include <sys/stat.h>

#include <cstddef>

#include "grelm_group_file_path.h"
#include "lookup/chunk_reader.h"
#include "lookup/chunked_lookup.h"

namespace grelm {

// The size of the buffer that a lookup reads into: the bound on its heap,
// beside the group names it may return and the answer, however long the
// file's lines.
inline constexpr size_t kReadChunkSize = 64 * 1024;

// The web server's group file, which the lookup reads.
inline constexpr char kGroupFilePath[] = GRELM_GROUP_FILE_PATH;

// The `error` that read_group_file() and lookup_group_file() give where
// the path names something other than a regular file (a FIFO, a socket, a
// device, a directory), which they never read. Not an errno: negative,
// with the type bits of its st_mode, which file_type_of() gives back.
inline int not_regular_file(mode_t mode) { return -static_cast<int>((mode & S_IFMT) >> 12); }
inline bool is_not_regular_file(int error) { return error < 0; }
inline mode_t file_type_of(int error) { return static_cast<mode_t>(-error) << 12; }

// Reads the file at `path` to its real end, handing its whole lines to
// `consume` as read_whole_lines() does. A file that cannot be opened, or
// is not a regular file, is a fault too.
ReadOutcome read_group_file(const char* path, WholeLines consume, void* context);

// A source's answers (SourceStatus, with the same values, so that the
// lookup hands them on as they are), and one that only a file gives.
enum class LookupStatus {
  // `groups` holds one to kMaxGroups names
  kListed = static_cast<int>(SourceStatus::kListed),
  // no line lists the user (or no line could)
  kNotListed = static_cast<int>(SourceStatus::kNotListed),
  // more than kMaxGroups lines list the user
  kTooMany = static_cast<int>(SourceStatus::kTooMany),
  // the file could not be opened or read; `error` says why
  kUnreadable = static_cast<int>(SourceStatus::kUnreadable),
  // the file changed while it was read, each time lookup_group_file() read it
  kChanged
};

struct LookupResult {
  char** groups = nullptr;  // for g_strfreev(); set only for kListed
  LookupStatus status = LookupStatus::kNotListed;
  int error = 0;
};

// How many times in all a lookup reads a file that changes while it is
// read, before it gives up with kChanged.
inline constexpr int kReadsOfAChangingFile = 3;

// The groups of the group file at `path` that list the `user_size` bytes
// at `user`, or kUnreadable where `path` names no regular file. The file is
// opened without waiting, so that a FIFO there never holds the caller,
// and with close-on-exec, so that a program started
// by another thread meanwhile does not inherit it, and closed on every
// path. A regular file whose size or mtime moved between the open and the
// end of the reading was rewritten meanwhile, and what was read may mix
// two versions: it is opened again by its path, which may name a new file
// by then, and read from the start. So is one whose ctime alone moved,
// unless its link count moved too or the path names another file by then:
// a file that lost or gained a name, as one replaced by a rename does
// (a backup link made before the rename included), is whole as read.
LookupResult lookup_group_file(const char* path, const char* user, size_t user_size);

}  // namespace grelm

#endif  // GRELM_LOOKUP_GROUP_FILE_SOURCE_H
