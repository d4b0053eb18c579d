// `add` and `remove` under a kernel that is within its rights: write(),
// pread() and copy_file_range() that do less than asked, EINTR before each
// of them, and no copy_file_range() at all. This program defines those
// calls itself, so the command's calls, linked into it, come here; the real
// ones are the system calls. Each edit must give the bytes that it gives
// untampered.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "cli_runner.h"

namespace {

struct Tampering {
  bool armed = false;
  size_t max_write = SIZE_MAX;  // at most this many bytes per call
  size_t max_read = SIZE_MAX;
  size_t max_copy = SIZE_MAX;
  bool no_copy = false;      // copy_file_range() fails with ENOSYS
  bool eintr_first = false;  // each call fails once with EINTR first
  bool eintr_given = false;
};

Tampering tampering;

// EINTR every other call, so that every call is first interrupted once.
bool interrupted() {
  if (!tampering.armed || !tampering.eintr_first) return false;
  tampering.eintr_given = !tampering.eintr_given;
  if (tampering.eintr_given) errno = EINTR;
  return tampering.eintr_given;
}

size_t capped(size_t asked, size_t most) { return tampering.armed ? std::min(asked, most) : asked; }

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  // The standard streams are the test's own.
  if (fd > 2 && interrupted()) return -1;
  return syscall(SYS_write, fd, data, fd > 2 ? capped(size, tampering.max_write) : size);
}

ssize_t pread(int fd, void* into, size_t size, off_t offset) {
  if (interrupted()) return -1;
  return syscall(SYS_pread64, fd, into, capped(size, tampering.max_read), offset);
}

ssize_t pread64(int fd, void* into, size_t size, off_t offset) {
  return pread(fd, into, size, offset);
}

ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t size,
                        unsigned flags) {
  if (tampering.armed && tampering.no_copy) {
    errno = ENOSYS;
    return -1;
  }
  if (interrupted()) return -1;
  return syscall(SYS_copy_file_range, in, in_offset, out, out_offset,
                 capped(size, tampering.max_copy), flags);
}

}  // extern "C"

namespace grelm_test {
namespace {

struct Plan {
  const char* what;
  Tampering tampering;
  bool small = false;  // one byte a call over the whole file would take long under valgrind
};

// Lines enough that the copies around the edited lines pass the copy's
// buffer, with the edited lines at the start, in the middle and at the end.
std::string large_file() {
  std::string file = "admins:alice\n";
  for (int i = 0; file.size() < 600 * 1024; ++i) {
    file += "group" + std::to_string(i) + ":user" + std::to_string(i) + ",shared\n";
    if (i == 5000) file += "staff:carol,bob\n";
  }
  return file + "ops:bob,dave";
}

struct Outcome {
  int status;
  std::string out;  // "%" for the path
  std::string bytes;
};

// `edit` (a command and its words, without --file) over a file of
// `before`, with `plan` in force for the command alone.
Outcome edited(const std::string& before, const std::vector<std::string>& edit,
               const Tampering& plan) {
  TempFile file(before);
  std::vector<std::string> words = edit;
  words.insert(words.begin() + 1, {"--file", file.path()});
  tampering = plan;
  CliRun run = run_cli(words);
  tampering = {};
  std::string out = run.out;
  for (size_t at; (at = out.find(file.path())) != std::string::npos;) {
    out.replace(at, file.path().size(), "%");
  }
  return {run.status, out + run.err, file_bytes(file.path())};
}

TEST(GrelmEntryEditIo, ShortCallsAndEintrGiveTheSameFile) {
  Plan plans[] = {
      {"writes of one byte", {}},
      {"writes of seven bytes, each interrupted first", {}},
      {"reads of one byte", {}},
      {"no copy_file_range, reads of 100,000 bytes", {}},
      {"copies of 1,000 bytes, each interrupted first", {}},
      {"copies of one byte", {}},
  };
  plans[0].tampering.max_write = 1;
  plans[1].tampering.max_write = 7;
  plans[1].tampering.eintr_first = true;
  plans[2].tampering.max_read = 1;
  plans[2].small = true;
  plans[3].tampering.no_copy = true;
  plans[3].tampering.max_read = 100000;
  plans[4].tampering.max_copy = 1000;
  plans[4].tampering.eintr_first = true;
  plans[5].tampering.max_copy = 1;
  plans[5].small = true;
  const std::string large = large_file();
  const std::string small = large.substr(0, 4096) + "staff:carol,bob\n";
  const std::vector<std::vector<std::string>> edits = {
      {"add", "admins", "erin"},
      {"add", "newgroup", "erin"},
      {"remove", "--all", "bob"},
  };
  for (const std::vector<std::string>& edit : edits) {
    for (const Plan& plan : plans) {
      SCOPED_TRACE(plan.what + (" for " + edit[0] + " " + edit[1]));
      const std::string& before = plan.small ? small : large;
      Outcome clean = edited(before, edit, {});
      ASSERT_EQ(clean.status, 0) << clean.out;
      ASSERT_NE(clean.bytes, before);
      Tampering armed = plan.tampering;
      armed.armed = true;
      Outcome run = edited(before, edit, armed);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, clean.out);
      EXPECT_TRUE(run.bytes == clean.bytes) << "the edited file differs";
    }
  }
}

}  // namespace
}  // namespace grelm_test
