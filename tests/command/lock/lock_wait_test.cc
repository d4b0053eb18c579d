// SPDX-License-Identifier: Apache-2.0
// The wait for another editor's lock: it names who holds it, as
// /proc/locks lists it, once as the wait begins and again when it runs
// out, and a holder that has gone is not named; it gives up when the wait
// runs out, and --wait 0 at the first try, for every command that takes
// the lock; every command that writes says so in the same words; and it
// waits without keeping a processor busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "cli/line_edit_commands.h"
#include "edit_files.h"
#include "env_setting.h"
#include "lock_holding_child.h"

namespace grelm_test {
namespace {

TEST(GrelmEntryLockWait, TheHolderIsNamedFromTheKernelsListOfLocks) {
  struct Case {
    const char* what;
    const char* name;  // the holder's; null for one that has gone
    LockHoldingChild::Kind holder;
    const char* wait;
    std::string err;  // "@" for the path, "#" for the holder's pid
  };
  const Case cases[] = {
      {"a named holder, a short wait", "vi\x1bm", LockHoldingChild::Kind::kHolds, "1",
       "grelm-entry: @: waiting for the lock held by process # (vi\\x1bm)\n"
       "grelm-entry: @: another editor (process #, vi\\x1bm) has held its lock for 1 second; "
       "--wait SECONDS waits longer\n"},
      {"a named holder, no wait", "vi\x1bm", LockHoldingChild::Kind::kHolds, "0",
       "grelm-entry: @: another editor (process #, vi\\x1bm) holds its lock; --wait SECONDS "
       "waits for it\n"},
      {"a holder that has gone", nullptr, LockHoldingChild::Kind::kGone, "1",
       "grelm-entry: @: waiting for another editor's lock\n"
       "grelm-entry: @: another editor has held its lock for 1 second; --wait SECONDS waits "
       "longer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    ASSERT_TRUE(put_file(path, "admins:alice\n"));
    LockHoldingChild holder(path, c.name, c.holder);
    ASSERT_TRUE(holder.ready());
    CliRun run = run_cli({"add", "--wait", c.wait, "--file", path, "admins", "bob"});
    holder.release();
    const pid_t pid = holder.pid();
    EXPECT_EQ(run.status, 2);
    std::string want = with_path(c.err, path);
    for (size_t at; (at = want.find('#')) != std::string::npos;) {
      want.replace(at, 1, std::to_string(pid));
    }
    EXPECT_EQ(run.err, want);
    EXPECT_EQ(file_bytes(path), "admins:alice\n");
  }
}

// "@" for the path, "#" for the holder's pid.
constexpr char kWaitedOut[] =
    "grelm-entry: @: waiting for the lock held by process # (holder)\n"
    "grelm-entry: @: another editor (process #, holder) has held its lock for 1 second; --wait "
    "SECONDS waits longer\n";

TEST(GrelmEntryLockWait, EachWritingCommandSaysWhoseLockItWaitsFor) {
  TempDir dir;
  const std::string path = dir / "group_auth", source = dir / "htgroup";
  ASSERT_TRUE(put_file(source, "admins: bob\n"));
  const std::string plan = dir / "plan.json";
  ASSERT_TRUE(put_file(plan, R"({"operations":[{"op":"add","group":"admins","users":["bob"]}]})"));
  // Never reached while the lock is held; were it run, it would change
  // nothing. Each test runs in a process of its own, so this stays here.
  ASSERT_EQ(setenv("VISUAL", "true", 1), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"add", "admins", "bob"},
      {"remove", "admins", "alice"},
      {"remove", "--all", "alice"},
      {"set", "admins", "bob"},
      {"delete", "admins"},
      {"rename", "admins", "staff"},
      {"edit", "--yes"},
      {"fix", "--yes"},
      {"import", "--yes", "--from-htgroup", source},
      {"assign", "bob", "admins"},
      {"apply", "--plan", plan},
  };
  for (std::vector<std::string> words : commands) {
    SCOPED_TRACE(words[0] + " " + words.back());
    // A blank for fix to take out, so that every command has work to do.
    const std::string before = "admins: alice\n";
    ASSERT_TRUE(put_file(path, before));
    LockHoldingChild holder(path, "holder");
    ASSERT_TRUE(holder.ready());
    words.insert(words.begin() + 1, {"--file", path, "--wait", "1"});
    CliRun run = run_cli(words);
    const std::string pid = std::to_string(holder.pid());
    holder.release();
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, with_path(with_path(kWaitedOut, path), pid, '#'));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(file_bytes(path), before);
  }
}

// An editor that holds the lock past the wait makes the command give up.
TEST(GrelmEntryLockWait, GivesUpOnALockHeldPastTheWait) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  grelm_tool::EditRequest request{grelm_tool::EditKind::kAdd, "admins", {"bob"}};
  grelm_tool::EditOptions options;
  options.lock_wait_seconds = 2;
  char* err_text = nullptr;
  size_t err_size = 0;
  FILE* err = open_memstream(&err_text, &err_size);
  int status = grelm_tool::line_edit_command(path.c_str(), request, options, stdout, err);
  fclose(err);
  close(held);
  EXPECT_EQ(status, 2);
  // The holder is this process, named as the kernel names it.
  std::string holder = "process " + std::to_string(getpid());
  std::string command = file_bytes("/proc/self/comm");
  command.pop_back();
  EXPECT_EQ(std::string(err_text, err_size),
            "grelm-entry: " + path + ": waiting for the lock held by " + holder + " (" + command +
                ")\ngrelm-entry: " + path + ": another editor (" + holder + ", " + command +
                ") has held its lock for 2 seconds; --wait SECONDS waits longer\n");
  free(err_text);
  EXPECT_EQ(file_bytes(path), "admins:alice\n");
  EXPECT_EQ(listing(dir.path()), "group_auth");
}

// Another editor's lock is waited for, not broken, and without keeping a
// processor busy meanwhile.
TEST(GrelmEntryLockWait, WaitsForAnotherEditorsLock) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  pid_t pid = start_program({"add", "--file", path, "admins", "bob"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(file_bytes(path), "admins:alice\n");
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "it did not wait";
  close(held);
  int status = 0;
  struct rusage used = {};
  while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  // Half the wait at most: a poll that spins would take all of it.
  double busy = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  EXPECT_LT(busy, 0.5) << "seconds of processor time while waiting";
}

// --wait 0: the first try at the lock is the last, for every command
// that takes it.
TEST(GrelmEntryLockWait, WaitZeroGivesUpAtOnceForEveryCommand) {
  TempDir dir;
  const std::string path = dir / "group_auth", source = dir / "htgroup", ran = dir / "ran";
  ASSERT_TRUE(put_file(source, "admins: bob\n"));
  EnvSetting visual("VISUAL", nullptr);
  EnvSetting editor("EDITOR", editor_script(dir, "touch '" + ran + "'").c_str());
  const std::vector<std::vector<std::string>> commands = {
      {"add", "-f", path, "--wait", "0", "admins", "bob"},
      {"remove", "-f", path, "--wait", "0", "admins", "alice"},
      {"remove", "-f", path, "--wait", "0", "--all", "alice"},
      {"edit", "-f", path, "--wait", "0", "--yes"},
      {"fix", "-f", path, "--wait", "0", "--yes"},
      {"import", "-f", path, "--wait", "0", "--yes", "--from-htgroup", source},
  };
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(words[0] + " " + words.back());
    ASSERT_TRUE(put_file(path, "admins: alice\n"));
    LockHoldingChild holder(path, "vi\x1bm");
    ASSERT_TRUE(holder.ready());
    CliRun run = run_cli(words);
    holder.release();
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("holds its lock"), std::string::npos) << run.err;
    // A command that waited would say for how long the lock was held.
    EXPECT_EQ(run.err.find("has held its lock"), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(path), "admins: alice\n");
    EXPECT_EQ(file_bytes(ran), "<missing>");
  }
}

}  // namespace
}  // namespace grelm_test
