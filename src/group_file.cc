#include "group_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "group_line.h"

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

int open_for_reading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A file read to its real end. read() may return fewer bytes than asked
// anywhere in a file (network and FUSE file systems do), so a short read
// alone never ends it: only a read that returns 0 does, or, on a regular
// file of known size, a short read that brings in exactly that many bytes.
// That saves the read() that would only return 0. Past that size the file
// grew after fstat(), and only a read that returns 0 ends it.
struct FileSource {
  int fd = -1;
  uint64_t size = 0;  // 0: no size known (pipes, kernel files)
  uint64_t total = 0;
  bool ended = false;
};

ssize_t read_chunk(void* opaque, char* into, size_t capacity) {
  auto* file = static_cast<FileSource*>(opaque);
  if (file->ended) return 0;
  ssize_t n;
  do {
    n = read(file->fd, into, capacity);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return n;
  file->total += static_cast<uint64_t>(n);
  bool short_read = static_cast<size_t>(n) < capacity;
  if (n == 0 || (file->size > 0 && file->total == file->size && short_read)) file->ended = true;
  return n;
}

// The group file opened and sized for reading: on failure `ok` is false
// and errno is open()'s.
struct OpenGroupFile {
  explicit OpenGroupFile(const char* path) : fd(open_for_reading(path)), ok(fd.get() >= 0) {
    if (!ok) return;
    source.fd = fd.get();
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      source.size = static_cast<uint64_t>(st.st_size);
    }
    // A small file fits one buffer with a byte to spare, so one read()
    // takes it all and shows by coming up short that it is all.
    if (source.size > 0 && source.size < kReadChunkSize) {
      buffer_size = static_cast<size_t>(source.size) + 1;
    }
  }

  Descriptor fd;
  bool ok;
  FileSource source;
  size_t buffer_size = kReadChunkSize;
};

}  // namespace

ReadOutcome read_group_file(const char* path, WholeLines consume, void* context) {
  OpenGroupFile file(path);
  if (!file.ok) return {ReadStatus::kFault, errno};
  return read_whole_lines(read_chunk, &file.source, file.buffer_size, consume, context);
}

LookupResult lookup_group_file(const char* path, const char* user, size_t user_size) {
  if (!can_be_member(user, user_size)) return LookupResult();
  OpenGroupFile file(path);
  if (!file.ok) return {nullptr, LookupStatus::kUnreadable, errno};
  return lookup_in_stream(read_chunk, &file.source, file.buffer_size, user, user_size);
}

}  // namespace grelm
