// The wait for another editor's lock names who holds it, as /proc/locks
// lists it: once as the wait begins and again when it runs out; a holder
// that has gone is not named, and --wait 0 gives up at the first try.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "grelm_entry_edit_files.h"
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

}  // namespace
}  // namespace grelm_test
