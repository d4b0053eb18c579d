// SPDX-License-Identifier: Apache-2.0
// The lock's holder is taken from the one line of /proc/locks that is a
// flock() held on the group file itself: not from another kind of lock
// on it, a lock on another file (another inode, or the same inode number
// on another device), a waiter's line, or a line that is no lock at all.
// The list is one of the test's own, bound over /proc/locks in a private
// mount namespace, while a real process holds the lock; every other line
// names a live process of another name, so a wrong pick shows.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"
#include "edit_files.h"
#include "group_file_sandbox.h"
#include "lock_holding_child.h"
#include "text/escape.h"

namespace grelm_test {
namespace {

std::string lock_line(int id, const char* kind, const char* mode, pid_t pid, unsigned major_number,
                      unsigned minor_number, unsigned long long inode) {
  char line[160];
  snprintf(line, sizeof line, "%d: %s %s WRITE %d %02x:%02x:%llu 0 EOF\n", id, kind, mode, pid,
           major_number, minor_number, inode);
  return line;
}

// What add --wait 0 says while a real process holds the lock and
// /proc/locks reads as `list` makes it, given the holder's and a decoy's
// pids and the file's device and inode; the holder's pid written #.
using ListMaker = std::string (*)(pid_t holder, pid_t decoy, unsigned major_number,
                                  unsigned minor_number, unsigned long long inode);

SandboxRun refusal_with_list(ListMaker list_of) {
  return run_sandboxed([list_of]() -> std::string {
    TempDir dir;
    const std::string path = dir / "group_auth", list = dir / "locks";
    if (!put_file(path, "admins:alice\n")) return "writing the group file";
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return "stat";
    const unsigned ma = major(status.st_dev), mi = minor(status.st_dev);
    const unsigned long long ino = status.st_ino;
    LockHoldingChild holding(path, "holder");
    LockHoldingChild decoying(path, "decoy", LockHoldingChild::Kind::kNothing);
    if (!holding.ready() || !decoying.ready()) return "starting the holder and the decoy";
    const pid_t holder = holding.pid();
    std::string locks = list_of(holder, decoying.pid(), ma, mi, ino);
    std::string out;
    if (!put_file(list, locks) ||
        mount(list.c_str(), "/proc/locks", "none", MS_BIND, nullptr) != 0) {
      out = "covering /proc/locks failed";
    } else {
      CliRun edit = run_cli({"add", "--wait", "0", "--file", path, "admins", "bob"});
      out = std::to_string(edit.status) + " " + edit.err;
      for (size_t at; (at = out.find(path)) != std::string::npos;) {
        out.replace(at, path.size(), "@");
      }
      std::string pid = std::to_string(holder);
      for (size_t at; (at = out.find(pid)) != std::string::npos;) out.replace(at, pid.size(), "#");
      out += file_bytes(path);
    }
    return out;
  });
}

std::string mixed_list(pid_t holder, pid_t decoy, unsigned ma, unsigned mi,
                       unsigned long long ino) {
  return "garbage\n" + lock_line(1, "POSIX ", "ADVISORY ", decoy, ma, mi, ino) +
         lock_line(2, "OFDLCK", "ADVISORY ", decoy, ma, mi, ino) +
         lock_line(3, "LEASE ", "ACTIVE   ", decoy, ma, mi, ino) +
         lock_line(4, "FLOCK ", "ADVISORY ", decoy, ma, mi, ino + 1) +
         lock_line(5, "FLOCK ", "ADVISORY ", decoy, ma, mi + 1, ino) +
         lock_line(6, "FLOCK ", "ADVISORY ", decoy, ma + 1, mi, ino) +
         lock_line(7, "FLOCK ", "ADVISORY ", decoy, ma, mi, ino * 10 + 1) + "8: -> " +
         lock_line(8, "FLOCK ", "ADVISORY ", decoy, ma, mi, ino).substr(3) +
         "9: FLOCK ADVISORY WRITE " + std::to_string(decoy) + "\n" +
         lock_line(10, "FLOCK ", "ADVISORY ", holder, ma, mi, ino) +
         lock_line(11, "FLOCK ", "ADVISORY ", decoy, ma, mi, ino);
}

TEST(GrelmEntryLockHolderList, TheHolderIsTheFlockOnTheFileItself) {
  if (geteuid() != 0) GTEST_SKIP() << "covering /proc/locks needs root";
  SandboxRun run = refusal_with_list(mixed_list);
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "2 grelm-entry: " + std::string("@") +
                            ": another editor (process #, holder) holds its lock; --wait SECONDS "
                            "waits for it\nadmins:alice\n");
}

// The first process is a holder like any other.
TEST(GrelmEntryLockHolderList, TheFirstProcessCanBeTheHolder) {
  if (geteuid() != 0) GTEST_SKIP() << "covering /proc/locks needs root";
  std::string init = file_bytes("/proc/1/comm");
  if (init == "<missing>") GTEST_SKIP() << "the first process is not to be seen here";
  if (!init.empty() && init.back() == '\n') init.pop_back();
  SandboxRun run =
      refusal_with_list([](pid_t, pid_t decoy, unsigned ma, unsigned mi, unsigned long long ino) {
        return lock_line(1, "FLOCK ", "ADVISORY ", 0, ma, mi, ino) +
               lock_line(2, "FLOCK ", "ADVISORY ", 1, ma, mi, ino) +
               lock_line(3, "FLOCK ", "ADVISORY ", decoy, ma, mi, ino);
      });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "2 grelm-entry: @: another editor (process 1, " +
                            grelm_tool::escaped(init) +
                            ") holds its lock; --wait SECONDS waits for it\nadmins:alice\n");
}

// Under hidepid another user's process is there but its name is not to be
// read: the holder is named by its number alone, not taken for gone.
TEST(GrelmEntryLockHolderList, AHolderWhoseNameIsHiddenIsNamedByNumber) {
  if (geteuid() != 0) GTEST_SKIP() << "a proc of its own and another user need root";
  SandboxRun run = run_sandboxed([]() -> std::string {
    if (mount("proc", "/proc", "proc", 0, "hidepid=1") != 0) {
      return "mounting a proc with hidepid=1 failed";
    }
    TempDir dir;
    const std::string path = dir / "group_auth";
    if (!put_file(path, "admins:alice\n") || chown(dir.path().c_str(), 65534, 65534) != 0 ||
        chown(path.c_str(), 65534, 65534) != 0) {
      return "giving the file to nobody";
    }
    LockHoldingChild holding(path, "holder");
    if (!holding.ready()) return "starting the holder";
    const pid_t holder = holding.pid();
    int said[2];
    if (pipe(said) != 0) return "pipe";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      close(said[0]);
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      CliRun edit = run_cli({"add", "--wait", "0", "--file", path, "admins", "bob"});
      std::string text = std::to_string(edit.status) + " " + edit.err;
      if (write(said[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(98);
      _exit(0);
    }
    close(said[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(said[0], chunk, sizeof chunk)) > 0;) {
      out.append(chunk, static_cast<size_t>(n));
    }
    close(said[0]);
    wait_for(child);
    holding.release();
    for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), "@");
    std::string pid = std::to_string(holder);
    for (size_t at; (at = out.find(pid)) != std::string::npos;) out.replace(at, pid.size(), "#");
    return out + file_bytes(path);
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output,
            "2 grelm-entry: @: another editor (process #) holds its lock; --wait SECONDS waits for "
            "it\nadmins:alice\n");
}

}  // namespace
}  // namespace grelm_test
