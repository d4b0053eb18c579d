// SPDX-License-Identifier: Apache-2.0
// Whatever sits at the group file's path, the lookup answers soon and
// never takes its caller down: only a regular file is read, and memory
// stays bounded whatever its lines' lengths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "group_file_sandbox.h"
#include "sanitized.h"

namespace grelm_test {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
// A bound on each lookup, not a measure of speed: a hang ends the child
// with SIGALRM, and the test says so.
constexpr unsigned kSecondsAtMost = 60;

// Appends `size` bytes of `fill` to the group file, a MiB at a time.
bool append_fill(int fd, char fill, size_t size) {
  std::string block(kMiB, fill);
  for (size_t done = 0; done < size;) {
    size_t n = std::min(block.size(), size - done);
    if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) return false;
    done += n;
  }
  return true;
}

// The group file made of pieces: text, and runs of a byte too long to be
// built in memory first.
struct Piece {
  std::string text;
  size_t fill_size = 0;
  char fill = 'x';
};

bool write_pieces(const std::vector<Piece>& pieces) {
  int fd = open(kGroupFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (const Piece& p : pieces) {
    ok = ok && write(fd, p.text.data(), p.text.size()) == static_cast<ssize_t>(p.text.size());
    ok = ok && append_fill(fd, p.fill, p.fill_size);
  }
  return close(fd) == 0 && ok;
}

// An answer, with names too long to show given by their size.
std::string summary(const Groups& groups) {
  if (!groups) return "NULL";
  std::string out;
  for (const std::string& name : *groups) {
    out += out.empty() ? "" : " ";
    bool same = name.size() > 64 && name.find_first_not_of(name[0]) == std::string::npos;
    out += same ? std::to_string(name.size()) + " x '" + name[0] + "'" : name;
  }
  return out;
}

std::string failed(const char* what) { return std::string(what) + ": " + strerror(errno); }

constexpr char kNoLimitHere[] = "no address-space limit here";

// Limits the child's address space to what it maps now and `headroom`
// more: far less than any line below, so a lookup that held one would
// fail to get it. Returns "", kNoLimitHere where the limit does not hold
// (qemu's user mode ignores it), or what failed.
std::string limit_address_space(size_t headroom) {
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kib = 0;
  while (status >> key) {
    if (key == "VmSize:" && status >> kib) break;
  }
  if (kib == 0) return "no VmSize in /proc/self/status";
  rlim_t limit = kib * 1024 + headroom;
  rlimit bound{limit, limit};
  if (setrlimit(RLIMIT_AS, &bound) != 0) return failed("setrlimit");
  void* probe = mmap(nullptr, 4 * headroom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return "";
  munmap(probe, 4 * headroom);
  return kNoLimitHere;
}

struct WhatIsThere {
  const char* name;
  // Puts it at the path; returns "" or what failed.
  std::function<std::string()> put;
  const char* user;
  std::string answer;   // summary() of the lookup's answer
  bool big = false;     // too big to read through valgrind
  bool limited = false; // looked up under an address-space limit
};

const std::vector<WhatIsThere>& table() {
  static const std::vector<WhatIsThere> rows = {
      {"a FIFO with no writer",
       [] { return mkfifo(kGroupFilePath, 0644) == 0 ? "" : failed("mkfifo"); }, "a", "NULL"},
      // Opened for reading and writing, the FIFO has a writer that never
      // writes, held by this child until it exits.
      {"a FIFO with a writer that never writes",
       [] {
         if (mkfifo(kGroupFilePath, 0644) != 0) return failed("mkfifo");
         return open(kGroupFilePath, O_RDWR | O_CLOEXEC) >= 0 ? "" : failed("open");
       },
       "a", "NULL"},
      {"a FIFO holding a group file",
       [] {
         if (mkfifo(kGroupFilePath, 0644) != 0) return failed("mkfifo");
         int fd = open(kGroupFilePath, O_RDWR | O_CLOEXEC);
         return fd >= 0 && write(fd, "g:a\n", 4) == 4 ? "" : failed("writing the FIFO");
       },
       "a", "NULL"},
      {"/dev/zero through a symbolic link",
       [] { return symlink("/dev/zero", kGroupFilePath) == 0 ? "" : failed("symlink"); }, "a",
       "NULL"},
      {"/dev/urandom through a symbolic link",
       [] { return symlink("/dev/urandom", kGroupFilePath) == 0 ? "" : failed("symlink"); },
       "a", "NULL"},
      {"a socket",
       [] {
         int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         strcpy(address.sun_path, kGroupFilePath);
         bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                   listen(fd, 1) == 0;
         return ok ? "" : failed("a listening socket");
       },
       "a", "NULL"},
      {"a directory",
       [] { return mkdir(kGroupFilePath, 0755) == 0 ? "" : failed("mkdir"); }, "a", "NULL"},
      {"a regular file through a symbolic link",
       [] {
         if (!write_group_file("g:a\n") || rename(kGroupFilePath, "/etc/apache2/real") != 0) {
           return failed("writing the file");
         }
         return symlink("real", kGroupFilePath) == 0 ? "" : failed("symlink");
       },
       "a", "g"},
      // One sparse "line" of NUL bytes and no line feed.
      {"a sparse file of 5 GiB",
       [] {
         int fd = open(kGroupFilePath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         bool ok = fd >= 0 && ftruncate(fd, off_t{5} << 30) == 0;
         return close(fd) == 0 && ok ? "" : failed("a sparse file");
       },
       "a", "NULL", true, true},
      {"a first line of 100 MiB, the user at its end and on the second",
       [] {
         bool ok = write_pieces({{"long:", 100 * kMiB, 'x'}, {",alice\nshort:bob,alice\n"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "long short", true, true},
      {"a first line of 100 MiB that does not list the user",
       [] {
         bool ok = write_pieces({{"long:", 100 * kMiB, 'x'}, {"alice\nshort:bob,alice\n"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "short", true, true},
      {"a line of 100 MiB with no colon",
       [] {
         bool ok = write_pieces({{"", 100 * kMiB, 'x'}, {"\nshort:alice"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "short", true, true},
      // Read again from the file once its line lists the user, the name is
      // never held while the line streams past.
      {"a group name longer than the read chunk",
       [] {
         bool ok = write_pieces({{"", 100 * 1024, 'n'}, {":bob,alice\nshort:alice\n"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "102400 x 'n' short"},
      {"a group name of 100 MiB",
       [] {
         bool ok = write_pieces({{"", 100 * kMiB, 'n'}, {":alice\nshort:alice\n"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "104857600 x 'n' short", true},
      // Its name cannot be had within the limit, so there is no answer;
      // the caller's process goes on.
      {"a group name of 100 MiB, under a limit",
       [] {
         bool ok = write_pieces({{"", 100 * kMiB, 'n'}, {":alice\nshort:alice\n"}});
         return ok ? "" : failed("writing the file");
       },
       "alice", "NULL", true, true},
  };
  return rows;
}

TEST(GroupLookupWhatIsThere, AnswersSoonAndNeverTakesTheCallerDown) {
  for (const WhatIsThere& row : table()) {
    SCOPED_TRACE(row.name);
    if (row.big && RUNNING_ON_VALGRIND) continue;  // gigabytes through valgrind take hours
    // Sanitizers reserve more address space than any limit here leaves.
    if (row.limited && kSanitized) continue;
    SandboxRun run = run_sandboxed([&] {
      std::string failure = row.put();
      if (!failure.empty()) return failure;
      if (row.limited) {
        std::string limit = limit_address_space(48 * kMiB);
        if (!limit.empty()) return limit;
      }
      alarm(kSecondsAtMost);
      std::string answer = summary(lookup(row.user));
      alarm(0);
      return answer;
    });
    if (!run.available) GRELM_REQUIRE_SANDBOX(run);
    // A wait status of 14 is SIGALRM: the lookup did not return in time.
    EXPECT_TRUE(run.ok) << run.reason;
    if (run.output == kNoLimitHere) {
      RecordProperty(row.name, kNoLimitHere);
      continue;
    }
    if (run.ok) {
      EXPECT_EQ(run.output, row.answer);
    }
  }
}

}  // namespace
}  // namespace grelm_test
