// Every command that writes the group file waits for another editor's
// lock alike: it says whose lock it waits for as the wait begins, gives up
// in the same words when the wait runs out, and leaves the file as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "grelm_entry_edit_files.h"
#include "lock_holding_child.h"

namespace grelm_test {
namespace {

// "@" for the path, "#" for the holder's pid.
constexpr char kWaitedOut[] =
    "grelm-entry: @: waiting for the lock held by process # (holder)\n"
    "grelm-entry: @: another editor (process #, holder) has held its lock for 1 second; --wait "
    "SECONDS waits longer\n";

TEST(GrelmEntryLockWaitEveryCommand, EachWritingCommandSaysWhoseLockItWaitsFor) {
  TempDir dir;
  const std::string path = dir / "group_auth", source = dir / "htgroup";
  ASSERT_TRUE(put_file(source, "admins: bob\n"));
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

}  // namespace
}  // namespace grelm_test
