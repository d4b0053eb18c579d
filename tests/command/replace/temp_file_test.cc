// SPDX-License-Identifier: Apache-2.0
// The new file of a replacement as an object of its own: what stands in
// the directory after each way that it can end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli_runner.h"
#include "edit_files.h"
#include "replace/parts.h"

namespace {

using grelm_test::file_bytes;
using grelm_test::listing;
using grelm_test::put_file;
using grelm_test::TempDir;
using grelm_tool::EditTarget;
using grelm_tool::Fault;
using grelm_tool::LockedFile;
using grelm_tool::TempFile;

struct Case {
  const char* what;
  const char* old;        // nullptr: no file at the path
  bool commit;            // else the TempFile goes without a commit
  const char* meanwhile;  // written at the path after create(), or nullptr
  const char* after;      // the path's contents at the end, nullptr: missing
  Fault::Kind kind;       // of commit()'s fault, where it fails
  bool fails;
};

TEST(GrelmEntryTempFile, LeavesTheTargetOrTheNewFileAndNothingElse) {
  const Case cases[] = {
      {"committed over a file", "admins:alice\n", true, nullptr, "new\n",
       Fault::Kind::kOldFileStays, false},
      {"committed where none was", nullptr, true, nullptr, "new\n", Fault::Kind::kOldFileStays,
       false},
      {"gone uncommitted", "admins:alice\n", false, nullptr, "admins:alice\n",
       Fault::Kind::kOldFileStays, false},
      {"gone uncommitted where none was", nullptr, false, nullptr, nullptr,
       Fault::Kind::kOldFileStays, false},
      {"a hand edit since the lock", "admins:alice\n", true, "admins:carol\n", "admins:carol\n",
       Fault::Kind::kOldFileStays, true},
      {"a file created since the lock", nullptr, true, "admins:carol\n", "admins:carol\n",
       Fault::Kind::kCreatedMeanwhile, true},
  };
  // Standard input stands for every descriptor that is not the file's:
  // none of them may be closed, however often the file is rolled back.
  if (fcntl(0, F_GETFD) < 0) {
    ASSERT_EQ(open("/dev/null", O_RDONLY), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    if (c.old != nullptr) {
      ASSERT_TRUE(put_file(path, c.old));
    }
    EditTarget target;
    ASSERT_FALSE(grelm_tool::resolve_target(path.c_str(), &target).failed());
    LockedFile locked;
    ASSERT_FALSE(grelm_tool::lock_target(target, &locked).failed());
    {
      TempFile temp;
      sigset_t held;
      ASSERT_FALSE(temp.create(target, locked).failed());
      ASSERT_EQ(write(temp.fd(), "new\n", 4), 4);
      // Nobody else may read it until it has the old file's access.
      struct stat status;
      ASSERT_EQ(fstat(temp.fd(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u);
      // While it exists, a signal that ends the process waits.
      pthread_sigmask(SIG_BLOCK, nullptr, &held);
      EXPECT_TRUE(sigismember(&held, SIGTERM));
      if (c.meanwhile != nullptr) {
        // A hand edit by rename, as an editor saves.
        ASSERT_TRUE(put_file(dir / "edited", c.meanwhile));
        ASSERT_EQ(rename((dir / "edited").c_str(), path.c_str()), 0);
      }
      if (c.commit) {
        Fault fault = temp.commit();
        EXPECT_EQ(fault.failed(), c.fails) << fault.what;
        if (c.fails) {
          EXPECT_EQ(fault.kind, c.kind);
        }
      }
    }
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_FALSE(sigismember(&after, SIGTERM));
    EXPECT_GE(fcntl(0, F_GETFD), 0);
    // A commit over a file keeps the old one as its backup.
    bool replaced = c.commit && c.old != nullptr && !c.fails;
    EXPECT_EQ(listing(dir.path()), c.after == nullptr ? ""
                                   : replaced         ? "group_auth group_auth-"
                                                      : "group_auth");
    if (replaced) {
      EXPECT_EQ(file_bytes(path + "-"), c.old);
    }
    if (c.after != nullptr) {
      EXPECT_EQ(file_bytes(path), c.after);
    }
  }
}

}  // namespace
