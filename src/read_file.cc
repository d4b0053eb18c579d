#include "read_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace grelm {
namespace {

// Files that report no size (pipes, some kernel files) start here.
constexpr size_t kUnknownSizeStart = 4096;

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

}  // namespace

bool read_file(const char* path, char** data, size_t* size) {
  Descriptor fd(open_for_reading(path));
  if (fd.get() < 0) return false;

  // One spare byte past the reported size shows whether the file grew since
  // fstat(). On a regular file of known size a short read means its end,
  // which saves the extra read() that would only return 0; other files
  // (pipes, kernel files that report no size) are read until then.
  struct stat st;
  bool sized = fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  size_t capacity = sized ? static_cast<size_t>(st.st_size) + 1 : kUnknownSizeStart;
  auto* buffer = static_cast<char*>(g_malloc(capacity));
  size_t length = 0;
  for (;;) {
    if (length == capacity) {  // the file grew while being read
      capacity *= 2;
      buffer = static_cast<char*>(g_realloc(buffer, capacity));
    }
    size_t wanted = capacity - length;
    ssize_t n = read(fd.get(), buffer + length, wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      g_free(buffer);
      return false;
    }
    length += static_cast<size_t>(n);
    if (n == 0 || (sized && static_cast<size_t>(n) < wanted)) break;
  }
  *data = buffer;
  *size = length;
  return true;
}

}  // namespace grelm
