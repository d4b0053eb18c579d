// SPDX-License-Identifier: Apache-2.0
// `add` and `remove` under a kernel that is within its rights: write(),
// pread() and copy_file_range() that do less than asked, EINTR before each
// of them, and no copy_file_range() at all; and an exchange that meets a
// second hand edit or fails when it swaps a hand edit back. This program
// defines those calls itself, so the command's calls, linked into it, come
// here; the real ones are the system calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "cli/line_edit_commands.h"
#include "edit_files.h"

namespace {

struct Tampering {
  bool armed = false;
  size_t max_write = SIZE_MAX;  // at most this many bytes per call
  size_t max_read = SIZE_MAX;
  size_t max_copy = SIZE_MAX;
  bool no_copy = false;      // copy_file_range() fails with ENOSYS
  bool eintr_first = false;  // each call fails once with EINTR first
  bool eintr_given = false;
  // The first calls of pread() or of write() that many times in a row.
  int preads_interrupted = 0;
  int writes_interrupted = 0;
  // A read() that does not go on from where the last one ended is cut to
  // one byte.
  bool short_first = false;
  off_t read_up_to = -1;
  // The first write() takes nothing and leaves errno at an earlier EINTR.
  bool write_takes_nothing = false;
  // At the second RENAME_EXCHANGE, the swap back: fail it with EIO, or
  // first run `before_second_exchange`.
  bool fail_second_exchange = false;
  std::function<void()> before_second_exchange;
  int exchanges = 0;
  bool no_exchange = false;  // RENAME_EXCHANGE fails with EINVAL
  std::function<void()> before_open;  // once, before the group file is opened
  // A security module's part: the label that a file gets as it is created,
  // and whether the command may set it.
  const char* label_given = nullptr;
  bool label_refused = false;  // fsetxattr() of it fails with EPERM
};

const char kLabel[] = "user.grelm-label";

Tampering tampering;
std::atomic<int> lock_attempts{0};  // flock() calls while counting
std::atomic<bool> counting{false};

// EINTR every other call, so that every call is first interrupted once.
bool interrupted() {
  if (!tampering.armed || !tampering.eintr_first) return false;
  tampering.eintr_given = !tampering.eintr_given;
  if (tampering.eintr_given) errno = EINTR;
  return tampering.eintr_given;
}

bool interrupted_in_a_row(int* left) {
  if (!tampering.armed || *left == 0) return false;
  --*left;
  errno = EINTR;
  return true;
}

size_t capped(size_t asked, size_t most) { return tampering.armed ? std::min(asked, most) : asked; }

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  // The standard streams are the test's own.
  if (fd > 2 && (interrupted() || interrupted_in_a_row(&tampering.writes_interrupted))) return -1;
  if (fd > 2 && tampering.armed && tampering.write_takes_nothing) {
    tampering.write_takes_nothing = false;
    errno = EINTR;
    return 0;
  }
  return syscall(SYS_write, fd, data, fd > 2 ? capped(size, tampering.max_write) : size);
}

ssize_t pread(int fd, void* into, size_t size, off_t offset) {
  if (interrupted() || interrupted_in_a_row(&tampering.preads_interrupted)) return -1;
  if (!tampering.armed) return syscall(SYS_pread64, fd, into, size, offset);
  // Through a buffer of the test's, so that the sanitizers see the bytes
  // land: a caller that asks for more than it has room for is caught.
  bool cut = tampering.short_first && offset != tampering.read_up_to;
  std::vector<char> got(std::min(size, cut ? 1 : tampering.max_read));
  ssize_t n = syscall(SYS_pread64, fd, got.data(), got.size(), offset);
  if (n > 0) {
    memcpy(into, got.data(), static_cast<size_t>(n));
    tampering.read_up_to = offset + n;
  }
  return n;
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

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list rest;
    va_start(rest, flags);
    mode = va_arg(rest, mode_t);
    va_end(rest);
  }
  if (tampering.armed && tampering.before_open && strcmp(path, "group_auth") == 0) {
    std::function<void()> hook = std::move(tampering.before_open);
    tampering.before_open = nullptr;
    hook();
  }
  int fd = static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
  if (fd >= 0 && (flags & O_CREAT) && tampering.armed && tampering.label_given) {
    syscall(SYS_fsetxattr, fd, kLabel, tampering.label_given, strlen(tampering.label_given), 0);
  }
  return fd;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (tampering.armed && tampering.label_refused && strcmp(name, kLabel) == 0) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

int flock(int fd, int operation) {
  if (counting) ++lock_attempts;
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (tampering.armed && tampering.no_exchange && (flags & RENAME_EXCHANGE)) {
    errno = EINVAL;
    return -1;
  }
  if (tampering.armed && (flags & RENAME_EXCHANGE) && ++tampering.exchanges == 2) {
    if (tampering.fail_second_exchange) {
      errno = EIO;
      return -1;
    }
    if (tampering.before_second_exchange) tampering.before_second_exchange();
  }
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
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
// buffer, with the edited lines at the start, in the middle and at the end;
// the first too long for a string's own room, so that its buffer ends where
// the line does.
std::string large_file() {
  std::string file = "admins:alice,albert,amelia,anders,arturo,astrid\n";
  for (int i = 0; file.size() < 600 * 1024; ++i) {
    file += "group" + std::to_string(i) + ":user" + std::to_string(i) + ",shared\n";
    if (i == 5000) file += "staff:carol,bob\n";
  }
  return file + "ops:bob,dave";
}

struct Outcome {
  int status;
  std::string out;  // and the errors; "%" for the path
  std::string bytes;
};

// `edit` (a command and its words, without --file) over the file at
// `path`, or over a file of `before`, with `plan` in force for the command
// alone.
Outcome edited_at(const std::string& path, const std::vector<std::string>& edit,
                  const Tampering& plan) {
  std::vector<std::string> words = edit;
  words.insert(words.begin() + 1, {"--file", path});
  tampering = plan;
  CliRun run = run_cli(words);
  tampering = {};
  std::string out = run.out + run.err;
  for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), "%");
  return {run.status, out, file_bytes(path)};
}

Outcome edited(const std::string& before, const std::vector<std::string>& edit,
               const Tampering& plan) {
  TempFile file(before);
  return edited_at(file.path(), edit, plan);
}

TEST(GrelmEntryEditIo, ShortCallsAndEintrGiveTheSameFile) {
  Plan plans[] = {
      {"writes of one byte", {}},
      {"writes of seven bytes, each interrupted first", {}},
      {"reads of one byte", {}},
      {"no copy_file_range, reads of 100,000 bytes", {}},
      {"copies of 1,000 bytes, each interrupted first", {}},
      {"copies of one byte", {}},
      {"reads cut to one byte where they do not go on from the last", {}},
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
  plans[6].tampering.short_first = true;
  const std::string large = large_file();
  const std::string small = large.substr(0, 4096) + "staff:carol,bob\n";
  const std::vector<std::vector<std::string>> edits = {
      {"add", "admins", "erin"},
      {"add", "--create", "newgroup", "erin"},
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

// A write() that takes nothing sets no errno: whatever an earlier call
// left there says nothing of it, and the disk is full.
TEST(GrelmEntryEditIo, AWriteThatTakesNothingIsADiskFull) {
  const std::string before = "admins:alice\nstaff:carol\n";
  Tampering plan;
  plan.armed = true;
  plan.write_takes_nothing = true;
  Outcome run = edited(before, {"add", "admins", "erin"}, plan);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "grelm-entry: %: cannot write the new file: No space left on device\n");
  EXPECT_EQ(run.bytes, before);
}

// A call interrupted now and then is made again; one that a signal keeps
// interrupting ends the edit with its error, and the file is left as it was.
TEST(GrelmEntryEditIo, AnInterruptedCallIsRetriedButNotForEver) {
  struct Case {
    const char* what;
    int preads, writes;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"reads interrupted one time fewer than the bound", 7, 0, 0, ""},
      {"writes interrupted one time fewer than the bound", 0, 7, 0, ""},
      {"reads interrupted up to the bound", 8, 0, 2,
       "grelm-entry: %: cannot read it: Interrupted system call\n"},
      {"writes interrupted up to the bound", 0, 8, 2,
       "grelm-entry: %: cannot write the new file: Interrupted system call\n"},
  };
  const std::string before = "admins:alice\nstaff:carol\n";
  Outcome clean = edited(before, {"add", "admins", "erin"}, {});
  ASSERT_EQ(clean.status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tampering plan;
    plan.armed = true;
    plan.preads_interrupted = c.preads;
    plan.writes_interrupted = c.writes;
    Outcome run = edited(before, {"add", "admins", "erin"}, plan);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.status == 0 ? clean.out : c.out);
    EXPECT_EQ(run.bytes, c.status == 0 ? clean.bytes : before);
  }
}

void replace_by_rename(const std::string& path, const std::string& text) {
  ASSERT_TRUE(put_file(path + ".hand", text));
  ASSERT_EQ(rename((path + ".hand").c_str(), path.c_str()), 0);
}

// `add --file PATH admins bob` with `options`' hooks and `plan` in force
// for the command alone; its errors go to `message`.
int added_with_hooks(const std::string& path, const grelm_tool::EditOptions& options,
                     const Tampering& plan, std::string* message) {
  tampering = plan;
  grelm_tool::EditRequest request{grelm_tool::EditKind::kAdd, "admins", {"bob"}};
  char* err_text = nullptr;
  size_t err_size = 0;
  FILE* err = open_memstream(&err_text, &err_size);
  FILE* out = fopen("/dev/null", "w");
  int status = grelm_tool::line_edit_command(path.c_str(), request, options, out, err);
  tampering = {};
  fclose(out);
  fclose(err);
  message->assign(err_text, err_size);
  free(err_text);
  return status;
}

// A hand edit lands after the checks, so the swap takes it out; then the
// swap back fails, or a second hand edit lands before it. No edit is lost:
// what cannot go back to the path is kept under the temporary name, which
// the message names.
TEST(GrelmEntryEditIo, WhatTheSwapTakesOutIsNeverLost) {
  struct Case {
    const char* what;
    bool fail_swap_back;
    int status;
    std::string err;   // up to the temporary name
    std::string tail;  // after it
    std::string at;    // the file at the path after
    std::string kept;  // the file under the temporary name
  };
  const Case cases[] = {
      {"the swap back fails", true, 3,
       "replaced, but it had changed since it was read, and the changed file, kept as ",
       ", could not be put back: Input/output error", "admins:alice,bob\n", "admins:carol\n"},
      {"a second hand edit before the swap back", false, 2,
       "changed twice while it was being replaced; the file that stood there last is kept as ", "",
       "admins:carol\n", "admins:dave\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    grelm_tool::EditOptions options;
    options.hooks.before_swap = [&] { replace_by_rename(path, "admins:carol\n"); };
    Tampering plan;
    plan.armed = true;
    plan.fail_second_exchange = c.fail_swap_back;
    if (!c.fail_swap_back) {
      plan.before_second_exchange = [&] { replace_by_rename(path, "admins:dave\n"); };
    }
    std::string message;
    int status = added_with_hooks(path, options, plan, &message);
    EXPECT_EQ(status, c.status);
    std::string want =
        "grelm-entry: " + path + ": " + c.err + dir.path() + "/.group_auth.grelm-entry-";
    EXPECT_EQ(message.substr(0, want.size()), want);
    EXPECT_EQ(message.substr(std::min(message.size(), want.size() + 6)), c.tail + "\n");
    EXPECT_EQ(file_bytes(path), c.at);
    std::string names = listing(dir.path());
    ASSERT_TRUE(names.ends_with(" group_auth group_auth-")) << names;
    EXPECT_EQ(file_bytes(dir / names.substr(0, names.find(' '))), c.kept);
    EXPECT_EQ(file_bytes(path + "-"), "admins:alice\n") << "the file read is the backup";
  }
}

// Where the file system has no exchange, the checks alone stand between a
// hand edit and the rename over it: one by rename, which leaves the file
// the command holds open as it was, is seen at the path.
TEST(GrelmEntryEditIo, WithoutAnExchangeAHandEditBeforeTheChecksIsKept) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  grelm_tool::EditOptions options;
  options.hooks.before_checks = [&] { replace_by_rename(path, "admins:carol\n"); };
  Tampering plan;
  plan.armed = true;
  plan.no_exchange = true;
  std::string message;
  int status = added_with_hooks(path, options, plan, &message);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(message, "grelm-entry: " + path +
                         ": changed since it was read (its identity, size or times differ), so it "
                         "was left as it is; run the command again\n");
  EXPECT_EQ(file_bytes(path), "admins:carol\n");
  EXPECT_EQ(listing(dir.path()), "group_auth");
}

// A link put at the path after it was looked up, before it is opened, is
// not followed: the command says what happened.
TEST(GrelmEntryEditIo, ALinkPutThereBeforeTheOpenIsNotFollowed) {
  TempDir dir;
  std::string path = dir / "group_auth", other = dir / "other";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  ASSERT_TRUE(put_file(other, "admins:carol\n"));
  Tampering plan;
  plan.armed = true;
  plan.before_open = [&] {
    ASSERT_EQ(symlink("other", (dir / "link").c_str()), 0);
    ASSERT_EQ(rename((dir / "link").c_str(), path.c_str()), 0);
  };
  Outcome run = edited_at(path, {"add", "admins", "bob"}, plan);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "grelm-entry: %: it was made a symbolic link while it was being opened; run the "
            "command again\n");
  EXPECT_EQ(file_bytes(other), "admins:carol\n");
  EXPECT_EQ(listing(dir.path()), "group_auth other");
}

// A security module may label a file as it is created, and may not let the
// user set that label: the new file gets the old one's label where its own
// differs, and is left as it is where they are the same.
TEST(GrelmEntryEditIo, ALabelGivenAtCreationEndsAsTheOldFilesLabel) {
  struct Case {
    const char* what;
    const char* given;
    bool refused;
  };
  const Case cases[] = {
      {"the old file's label, which the user may not set", "kept", true},
      {"another label", "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    if (setxattr(path.c_str(), kLabel, "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes";
    Tampering plan;
    plan.armed = true;
    plan.label_given = c.given;
    plan.label_refused = c.refused;
    Outcome run = edited_at(path, {"add", "admins", "bob"}, plan);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.bytes, "admins:alice,bob\n");
    char value[16];
    ssize_t size = getxattr(path.c_str(), kLabel, value, sizeof value);
    EXPECT_EQ(std::string(value, static_cast<size_t>(std::max<ssize_t>(size, 0))), "kept");
  }
}

// An editor that waits a second for another's lock polls it a few dozen
// times at most: the pauses between the polls grow to their cap, and a
// wait that spins would poll it without end.
TEST(GrelmEntryEditIo, TheLockIsPolledWithPauses) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  lock_attempts = 0;
  counting = true;
  int status = -1;
  std::thread editor([&] {
    grelm_tool::EditRequest request{grelm_tool::EditKind::kAdd, "admins", {"bob"}};
    FILE* out = fopen("/dev/null", "w");
    status = grelm_tool::line_edit_command(path.c_str(), request, {}, out, stderr);
    fclose(out);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int polls = lock_attempts;
  close(held);
  editor.join();
  counting = false;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_GT(polls, 1) << "it did not wait";
  EXPECT_LT(polls, 100);
}

}  // namespace
}  // namespace grelm_test
