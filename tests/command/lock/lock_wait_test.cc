// The wait for another editor's lock names who holds it, as /proc/locks
// lists it: once as the wait begins and again when it runs out; a holder
// that has gone is not named, and --wait 0 gives up at the first try.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

enum class Holder {
  kNamedChild,  // a child that named itself with a control byte
  kGone,        // a child that locked the file and ended; its child keeps it
};

// A process that holds a flock() on `path` until `*release` is closed;
// `*pid` is the one that took the lock, which has ended for kGone.
bool hold_lock(const std::string& path, Holder kind, pid_t* pid, int* release) {
  int ready[2], held[2];
  if (pipe(ready) != 0 || pipe(held) != 0) return false;
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(held[1]);
    if (kind == Holder::kNamedChild) prctl(PR_SET_NAME, "vi\x1bm", 0, 0, 0);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (kind == Holder::kGone && fork() != 0) _exit(0);
    char byte = 'l';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    close(ready[1]);
    while (read(held[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(held[0]);
  char byte;
  bool locked = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (kind == Holder::kGone) wait_for(child);
  *pid = child;
  *release = held[1];
  return locked;
}

TEST(GrelmEntryLockWait, TheHolderIsNamedFromTheKernelsListOfLocks) {
  struct Case {
    const char* what;
    Holder holder;
    const char* wait;
    std::string err;  // "@" for the path, "#" for the holder's pid
  };
  const Case cases[] = {
      {"a named holder, a short wait", Holder::kNamedChild, "1",
       "grelm-entry: @: waiting for the lock held by process # (vi\\x1bm)\n"
       "grelm-entry: @: another editor (process #, vi\\x1bm) has held its lock for 1 second; "
       "--wait SECONDS waits longer\n"},
      {"a named holder, no wait", Holder::kNamedChild, "0",
       "grelm-entry: @: another editor (process #, vi\\x1bm) holds its lock; --wait SECONDS "
       "waits for it\n"},
      {"a holder that has gone", Holder::kGone, "1",
       "grelm-entry: @: waiting for another editor's lock\n"
       "grelm-entry: @: another editor has held its lock for 1 second; --wait SECONDS waits "
       "longer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    pid_t pid = 0;
    int release = -1;
    ASSERT_TRUE(hold_lock(path, c.holder, &pid, &release));
    CliRun run = run_cli({"add", "--wait", c.wait, "--file", path, "admins", "bob"});
    close(release);
    if (c.holder == Holder::kNamedChild) wait_for(pid);
    EXPECT_EQ(run.status, 2);
    std::string want = with_path(c.err, path);
    for (size_t at; (at = want.find('#')) != std::string::npos;) {
      want.replace(at, 1, std::to_string(pid));
    }
    EXPECT_EQ(run.err, want);
    EXPECT_EQ(file_bytes(path), "admins:alice\n");
  }
}

}  // namespace
}  // namespace grelm_test
