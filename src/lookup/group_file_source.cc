// SPDX-License-Identifier: Apache-2.0
#include "lookup/group_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "io/retry_interrupted.h"
#include "lookup/group_line.h"

namespace grelm {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none
// comes. A regular file reads the same with it or without it, so it is
// left set.
int open_for_reading(const char* path) {
  return retry_interrupted(
      [&] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
}

// A file read to its real end. read() may return fewer bytes than asked
// anywhere in a file (network and FUSE file systems do), so a short read
// alone never ends it: only a read that returns 0 does, or, on a file of
// known size, a short read that brings in exactly that many bytes. That
// saves the read() that would only return 0; the fstat() after the last
// read tells whether the file changed meanwhile. Past that size the file
// grew after fstat(), and only a read that returns 0 ends it.
struct FileSource {
  int fd = -1;
  uint64_t size = 0;  // 0: no size known (kernel files, which say 0)
  uint64_t total = 0;
  bool ended = false;
};

ssize_t read_chunk(void* opaque, char* into, size_t capacity) {
  auto* file = static_cast<FileSource*>(opaque);
  if (file->ended) return 0;
  ssize_t n = retry_interrupted([&] { return read(file->fd, into, capacity); });
  if (n < 0) return n;
  file->total += static_cast<uint64_t>(n);
  bool short_read = static_cast<size_t>(n) < capacity;
  if (n == 0 || (file->size > 0 && file->total == file->size && short_read)) file->ended = true;
  return n;
}

ssize_t read_chunk_at(void* opaque, char* into, size_t size, uint64_t offset) {
  auto* file = static_cast<FileSource*>(opaque);
  return retry_interrupted(
      [&] { return pread(file->fd, into, size, static_cast<off_t>(offset)); });
}

// The group file opened and sized for reading: on failure `error` is
// open()'s or fstat()'s errno, or not_regular_file() of what is there.
struct OpenGroupFile {
  explicit OpenGroupFile(const char* path) : fd(open_for_reading(path)) {
    if (fd.get() < 0 || fstat(fd.get(), &opened) != 0) {
      error = errno;
      return;
    }
    // Only a regular file ends, answers at once, and has a size and times
    // that tell one version of it from the next: a FIFO may wait for a
    // writer, a device may never end, and neither is a group file.
    if (!S_ISREG(opened.st_mode)) {
      error = not_regular_file(opened.st_mode);
      return;
    }
    source.fd = fd.get();
    if (opened.st_size > 0) source.size = static_cast<uint64_t>(opened.st_size);
    // A small file fits one buffer with a byte to spare, so one read()
    // takes it all and shows by coming up short that it is all.
    if (source.size > 0 && source.size < kReadChunkSize) {
      buffer_size = static_cast<size_t>(source.size) + 1;
    }
  }

  // After the last read: whether the file is still the version that was
  // opened. A rewrite in place, even to the same size, moves the mtime and
  // the ctime, the ctime also where the writer set the mtime back; such a
  // file is read again. Where the ctime alone moved, the file's names may
  // have changed, which leaves its bytes as they were: adding or removing
  // a name moves its link count with its ctime, and a file replaced by a
  // rename loses its name at the path. An editor that keeps the old file
  // as a backup links it to the backup's name first, so its link count is
  // back where it was once the rename has taken its old name: such a file
  // is whole as read where, by the end of the reading, the path names
  // another file. Where the path still names this file (or nothing), a
  // moved ctime alone is taken for a rewrite too. Fails, with fstat()'s
  // errno, only where fstat() does.
  enum class Since { kSame, kChanged, kFault };
  Since since_opened(const char* path) const {
    struct stat now;
    if (fstat(fd.get(), &now) != 0) return Since::kFault;
    if (now.st_size != opened.st_size || !same_time(now.st_mtim, opened.st_mtim)) {
      return Since::kChanged;
    }
    if (same_time(now.st_ctim, opened.st_ctim) || now.st_nlink != opened.st_nlink) {
      return Since::kSame;
    }
    return names_another_file(path, now) ? Since::kSame : Since::kChanged;
  }

  // Whether `path`, its links followed, now names a file other than `file`.
  static bool names_another_file(const char* path, const struct stat& file) {
    struct stat named;
    return stat(path, &named) == 0 && (named.st_dev != file.st_dev || named.st_ino != file.st_ino);
  }

  static bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  Descriptor fd;
  int error = 0;
  FileSource source;
  size_t buffer_size = kReadChunkSize;
  // Read only once fstat() has filled it: zeroing it first is work on
  // every lookup for nothing.
  struct stat opened;
};

}  // namespace

ReadOutcome read_group_file(const char* path, WholeLines consume, void* context) {
  OpenGroupFile file(path);
  if (file.error != 0) return {ReadStatus::kFault, file.error};
  return read_whole_lines(read_chunk, &file.source, file.buffer_size, consume, context);
}

namespace {

// A file this small is read through a buffer on the stack: most group
// files are, and for them the allocation and release of a heap buffer are
// a good part of what the lookup adds to its system calls. Apart from the
// path for larger files, so that their lookups' stack stays small.
constexpr size_t kStackBuffer = 4096;

__attribute__((noinline)) SourceResult lookup_small_file(FileSource* source, size_t size,
                                                         const char* user, size_t user_size) {
  char buffer[kStackBuffer];
  return lookup_in_buffer(read_chunk, read_chunk_at, source, buffer, size, user, user_size);
}

SourceResult lookup_opened(OpenGroupFile* file, const char* user, size_t user_size) {
  size_t size = file->buffer_size;
  if (size <= kStackBuffer && smallest_lookup_buffer(user_size) <= size) {
    return lookup_small_file(&file->source, size, user, user_size);
  }
  return lookup_in_stream(read_chunk, read_chunk_at, &file->source, size, user, user_size);
}

LookupResult as_lookup(const SourceResult& found) {
  return {found.groups, static_cast<LookupStatus>(found.status), found.error};
}

}  // namespace

LookupResult lookup_group_file(const char* path, const char* user, size_t user_size) {
  if (!can_be_member(user, user_size)) return LookupResult();
  for (int reading = 0; reading < kReadsOfAChangingFile; ++reading) {
    // Opened afresh each time: the path may name another file by now.
    OpenGroupFile file(path);
    if (file.error != 0) return {nullptr, LookupStatus::kUnreadable, file.error};
    SourceResult found = lookup_opened(&file, user, user_size);
    if (found.status == SourceStatus::kUnreadable) return as_lookup(found);
    OpenGroupFile::Since since = file.since_opened(path);
    if (since == OpenGroupFile::Since::kSame) return as_lookup(found);
    int error = errno;
    g_strfreev(found.groups);
    if (since == OpenGroupFile::Since::kFault) return {nullptr, LookupStatus::kUnreadable, error};
  }
  return {nullptr, LookupStatus::kChanged, 0};
}

}  // namespace grelm
