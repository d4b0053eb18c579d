// SPDX-License-Identifier: Apache-2.0
// How `add` and `remove` replace the group file: never a torn file, never
// a lost edit, never someone else's change overwritten; and the faults
// that must leave the old file as it was, with no temporary file behind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "cli/line_edit_commands.h"
#include "text/escape.h"
#include "edit_files.h"
#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

// Someone who edits the file by hand between the command's read and its
// rename keeps their change: the command refuses, exit 2. Made after the
// last check, the edit is what the swap takes out, and it is swapped back;
// the backup made by then stays.
TEST(GrelmEntryEditSafety, AHandEditBeforeTheRenameIsKept) {
  struct Edit {
    const char* what;
    std::function<void(const std::string&)> edit;
    std::string after;
    bool needs_root = false;
    // A change of attributes alone, after the checks, is the window that
    // the manual page names: the swap cannot see it. A removal after them
    // is the exchange's own failure, which says the file is missing.
    bool before_the_checks_only = false;
    const char* left = "group_auth";  // in the directory, after
  };
  const std::string before = "admins:alice\n";
  const Edit edits[] = {
      {"appended in place",
       [](const std::string& path) {
         int fd = open(path.c_str(), O_WRONLY | O_APPEND);
         EXPECT_EQ(write(fd, "ops:erin\n", 9), 9);
         close(fd);
       },
       "admins:alice\nops:erin\n"},
      {"replaced by rename",
       [](const std::string& path) {
         ASSERT_TRUE(put_file(path + ".hand", "admins:carol\n"));
         ASSERT_EQ(rename((path + ".hand").c_str(), path.c_str()), 0);
       },
       "admins:carol\n"},
      {"rewritten in place, same size",
       [](const std::string& path) { ASSERT_TRUE(put_file(path, "admins:carol\n")); },
       "admins:carol\n"},
      {"its mode changed", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); },
       before},
      {"its group changed",
       [](const std::string& path) { ASSERT_EQ(chown(path.c_str(), -1, getegid() + 1), 0); },
       before, true},
      {"an extended attribute given",
       [](const std::string& path) {
         ASSERT_EQ(setxattr(path.c_str(), "user.hand", "1", 1, 0), 0);
       },
       before, false, true},
      {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); },
       "<missing>", false, true, ""},
  };
  using Hook = std::function<void()> grelm_tool::ReplaceHooks::*;
  const std::pair<const char*, Hook> moments[] = {
      {"before the checks", &grelm_tool::ReplaceHooks::before_checks},
      {"after the checks, before the swap", &grelm_tool::ReplaceHooks::before_swap},
  };
  for (const auto& [when, hook] : moments)
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.what) + ", " + when);
      if (e.needs_root && geteuid() != 0) continue;
      if (e.before_the_checks_only && hook != &grelm_tool::ReplaceHooks::before_checks) continue;
      TempDir dir;
      std::string path = dir / "group_auth";
      ASSERT_TRUE(put_file(path, before));
      // File times move with the kernel's clock tick (at most 10 ms): the
      // hand edit must come a tick after the file was written.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      grelm_tool::EditRequest request{grelm_tool::EditKind::kAdd, "admins", {"bob"}};
      grelm_tool::EditOptions options;
      options.hooks.*hook = [&] { e.edit(path); };
      char* out_text = nullptr;
      char* err_text = nullptr;
      size_t out_size = 0, err_size = 0;
      FILE* out = open_memstream(&out_text, &out_size);
      FILE* err = open_memstream(&err_text, &err_size);
      int status = grelm_tool::line_edit_command(path.c_str(), request, options, out, err);
      fclose(out);
      fclose(err);
      EXPECT_EQ(status, 2);
      EXPECT_EQ(std::string(out_text, out_size), "");
      EXPECT_EQ(std::string(err_text, err_size),
                "grelm-entry: " + path +
                    ": changed since it was read (its identity, size or times differ), so it was "
                    "left as it is; run the command again\n");
      free(out_text);
      free(err_text);
      EXPECT_EQ(file_bytes(path), e.after);
      bool backed_up = hook == &grelm_tool::ReplaceHooks::before_swap;
      EXPECT_EQ(listing(dir.path()), std::string(e.left) + (backed_up ? " group_auth-" : ""));
    }
}

// A file created by someone else while the command was creating it is
// not overwritten: the command plans again over it.
TEST(GrelmEntryEditSafety, AFileCreatedMeanwhileIsEditedInTurn) {
  using Hook = std::function<void()> grelm_tool::ReplaceHooks::*;
  for (Hook hook :
       {&grelm_tool::ReplaceHooks::before_checks, &grelm_tool::ReplaceHooks::before_swap}) {
    TempDir dir;
    std::string path = dir / "group_auth";
    bool created = false;
    grelm_tool::EditOptions options;
    options.hooks.*hook = [&] {
      if (!created) {
        ASSERT_TRUE(put_file(path, "admins:carol\n"));
      }
      created = true;
    };
    grelm_tool::EditRequest request{grelm_tool::EditKind::kAdd, "admins", {"bob"}};
    request.create = true;
    FILE* sink = fopen("/dev/null", "w");
    EXPECT_EQ(grelm_tool::line_edit_command(path.c_str(), request, options, sink, stderr), 0);
    fclose(sink);
    EXPECT_EQ(file_bytes(path), "admins:carol,bob\n");
    EXPECT_EQ(file_bytes(path + "-"), "admins:carol\n");
    EXPECT_EQ(listing(dir.path()), "group_auth group_auth-");
  }
}

// A symbolic link stays, and the file it leads to (through a chain of
// relative links) is replaced; the owner, group, mode and extended
// attributes of the old file pass to the new one.
TEST(GrelmEntryEditSafety, LinksOwnerModeAndAttributesAreKept) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  std::string real = dir / "real/group_auth";
  ASSERT_TRUE(put_file(real, "admins:alice\n"));
  ASSERT_EQ(symlink("real/group_auth", (dir / "first").c_str()), 0);
  ASSERT_EQ(symlink("first", (dir / "group_auth").c_str()), 0);
  bool root = geteuid() == 0;
  uid_t owner = root ? 1234 : geteuid();
  gid_t group = root ? 5678 : getegid();
  ASSERT_EQ(chown(real.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  bool attributes = setxattr(real.c_str(), "user.grelm", "kept", 4, 0) == 0;
  if (!attributes) {
    EXPECT_EQ(errno, ENOTSUP);
  }
  struct stat before;
  ASSERT_EQ(stat(real.c_str(), &before), 0);

  CliRun run = run_cli({"add", "--file", dir / "group_auth", "admins", "bob"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir / "group_auth" + ":1: added \"bob\" to \"admins\"\n");
  char target[64] = {};
  ASSERT_GT(readlink((dir / "group_auth").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "first");
  EXPECT_EQ(file_bytes(real), "admins:alice,bob\n");
  struct stat after;
  ASSERT_EQ(stat(real.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(after.st_gid, group);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(getxattr(real.c_str(), "user.grelm", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  // The backup is the old file itself, beside the file, not the link.
  struct stat backup;
  ASSERT_EQ(stat((real + "-").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, before.st_ino);
  EXPECT_EQ(file_bytes(real + "-"), "admins:alice\n");
  EXPECT_EQ(listing(dir / "real"), "group_auth group_auth-");
}

// Disk full, a read-only file system, a directory the user cannot write:
// exit 2 with the path and the system's reason, the old file as it was,
// and nothing left beside it.
TEST(GrelmEntryEditSafety, WriteFaultsLeaveTheOldFileAndNoTemporaryFile) {
  SandboxRun run = run_sandboxed([]() -> std::string {
    std::string out;
    auto attempt = [&](const std::string& what, const std::string& dir,
                       const std::string& contents) {
      std::string path = dir + "/group_auth";
      CliRun edit = run_cli({"add", "--create", "--file", path, "admins", "newcomer"});
      out += what + ": " + std::to_string(edit.status) + " " + edit.err + "  " +
             (file_bytes(path) == contents ? "same" : "CHANGED") + ", left: " + listing(dir) + "\n";
    };
    std::string big;
    for (int i = 0; big.size() < 40000; ++i) big += "group" + std::to_string(i) + ":user\n";
    mkdir("/etc/apache2/small", 0755);
    if (mount("tmpfs", "/etc/apache2/small", "tmpfs", 0, "size=64k") != 0) return "mount tmpfs";
    if (!put_file("/etc/apache2/small/group_auth", big)) return "filling the tmpfs";
    attempt("full", "/etc/apache2/small", big);

    mkdir("/etc/apache2/rw", 0755);
    mkdir("/etc/apache2/ro", 0755);
    if (!put_file("/etc/apache2/rw/group_auth", "admins:alice\n")) return "writing";
    // The type is ignored for these, but valgrind wants one to read.
    if (mount("/etc/apache2/rw", "/etc/apache2/ro", "none", MS_BIND, nullptr) != 0 ||
        mount("none", "/etc/apache2/ro", "none", MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "read-only bind mount";
    }
    attempt("read-only", "/etc/apache2/ro", "admins:alice\n");
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output,
            "full: 2 grelm-entry: /etc/apache2/small/group_auth: cannot write the new file: No "
            "space left on device\n  same, left: group_auth\n"
            "read-only: 2 grelm-entry: /etc/apache2/ro/group_auth: cannot create a temporary "
            "file in /etc/apache2/ro: Read-only file system\n  same, left: group_auth\n");
}

// Run as another user than root, who may not write the directory: root
// would be let through. As root, the child takes the nobody account.
TEST(GrelmEntryEditSafety, ADirectoryWithoutWritePermission) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0) {
      // The file is the user's own; only the directory is closed to them.
      if (chown(path.c_str(), 65534, 65534) != 0 || chmod(dir.path().c_str(), 0755) != 0 ||
          setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(99);
      }
    } else if (chmod(dir.path().c_str(), 0555) != 0) {
      _exit(99);
    }
    CliRun edit = run_cli({"add", "--file", path, "admins", "bob"});
    std::string report = std::to_string(edit.status) + " " + edit.err;
    _exit(write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0
                                                                                             : 98);
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  int status = wait_for(pid);
  chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            "2 grelm-entry: " + path + ": cannot create a temporary file in " + dir.path() +
                ": Permission denied\n");
  EXPECT_EQ(file_bytes(path), "admins:alice\n");
  EXPECT_EQ(listing(dir.path()), "group_auth");
}

std::string large_file(size_t lines) {
  std::string file;
  for (size_t i = 0; i < lines; ++i) {
    file += "group" + std::to_string(i) + ":user" + std::to_string(i) + ",user" +
            std::to_string(i + 1) + ",shared\n";
  }
  return file + "admins:alice,bob\n";
}

// Killed at any moment, an editor leaves the old file or the new one,
// whole; neither its lock nor its temporary file stops the next edit.
TEST(GrelmEntryEditSafety, KilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
  TempDir dir;
  std::string path = dir / "group_auth";
  const std::string old = large_file(150000);
  ASSERT_TRUE(put_file(path, old));
  const std::vector<std::string> add = {"add", "--file", path, "admins", "carol"};
  // Timed as every round runs, with a backup of the last edit to replace
  // (whose freeing is part of the edit), and over the longest of a few
  // runs, so that some kills fall after the rename however the runs vary.
  std::chrono::steady_clock::duration took{};
  for (int run = 0; run < 4; ++run) {
    ASSERT_TRUE(put_file(path + ".old", old));
    ASSERT_EQ(rename((path + ".old").c_str(), path.c_str()), 0);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start_program(add)), 0);
    if (run > 0) took = std::max(took, std::chrono::steady_clock::now() - started);
  }
  const std::string fresh = file_bytes(path);
  ASSERT_EQ(fresh.substr(old.size() - 17), "admins:alice,bob,carol\n");
  std::mt19937 random(24);
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 5 / 4;
  int olds = 0, news = 0;
  // A loaded machine can make every edit slower or faster than the timed
  // runs: past the first rounds, the span widens while no kill has come
  // after the rename, and narrows while none has come before it.
  for (int round = 0; round < 400 && (round < 40 || olds == 0 || news == 0); ++round) {
    if (round >= 40 && round % 10 == 0) {
      span = news == 0 ? span * 2 : std::max<decltype(span)>(span / 2, 1);
    }
    ASSERT_TRUE(put_file(path + ".old", old));
    ASSERT_EQ(rename((path + ".old").c_str(), path.c_str()), 0);
    pid_t pid = start_program(add);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
    kill(pid, SIGKILL);
    wait_for(pid);
    std::string now = file_bytes(path);
    if (now == old) {
      ++olds;
    } else {
      ASSERT_EQ(now.size(), fresh.size()) << "round " << round;
      ASSERT_TRUE(now == fresh) << "round " << round << ": neither the old file nor the new";
      ++news;
    }
  }
  CliRun next = run_cli({"remove", "--file", path, "admins", "carol"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(file_bytes(path), old);
  RecordProperty("kept_old", olds);
  RecordProperty("got_new", news);
  // The kills fell on both sides of the rename, or the rounds showed
  // nothing about one side of it.
  if (olds == 0 || news == 0) {
    GTEST_SKIP() << "no kill fell " << (olds == 0 ? "before" : "after") << " the rename in "
                 << "400 rounds";
  }
}

// Eight editors started at once, each adding its own user to one group,
// while lookups run throughout: all eight end up in it, and no lookup
// ever gives an answer that neither the file before an edit nor the file
// after it gives.
TEST(GrelmEntryEditSafety, ParallelEditorsLoseNoEditAndLookupsSeeWholeFiles) {
  SandboxRun run = run_sandboxed([] {
    std::string base;
    for (int i = 0; i < 100000; ++i)
      base += "group" + std::to_string(i) + ":user" + std::to_string(i) + "\n";
    base += "team:lead\nlast:tail\n";
    if (!write_group_file(base)) return std::string("write failed");
    std::string failures;
    for (int round = 0; round < 3; ++round) {
      std::atomic<bool> editing{true};
      std::atomic<long> lookups{0};
      std::vector<std::string> seen(4);
      std::vector<std::thread> readers;
      for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
          std::vector<bool> joined(8, false);
          while (editing.load()) {
            for (const char* steady : {"tail", "lead", "user0"}) {
              Groups answer = lookup(steady);
              std::string want = steady == std::string("tail")   ? "[\"last\"]"
                                 : steady == std::string("lead") ? "[\"team\"]"
                                                                 : "[\"group0\"]";
              if (describe(answer) != want)
                seen[r] += std::string(steady) + " " + describe(answer) + "; ";
            }
            for (int u = 0; u < 8; ++u) {
              std::string user = "r" + std::to_string(round) + "u" + std::to_string(u);
              Groups answer = lookup(user.c_str());
              if (answer && describe(answer) == "[\"team\"]") {
                joined[u] = true;
              } else if (answer || joined[u]) {
                seen[r] += user + " " + describe(answer) + "; ";
              }
            }
            ++lookups;
          }
        });
      }
      std::vector<pid_t> editors;
      for (int u = 0; u < 8; ++u) {
        editors.push_back(
            start_program({"add", "team", "r" + std::to_string(round) + "u" + std::to_string(u)}));
      }
      for (pid_t pid : editors) {
        int status = wait_for(pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          failures += "an editor ended with " + std::to_string(status) + "\n";
        }
      }
      editing = false;
      for (std::thread& t : readers) t.join();
      for (const std::string& s : seen) failures += s;
      if (lookups.load() == 0) failures += "no lookup ran\n";
      for (int u = 0; u < 8; ++u) {
        std::string user = "r" + std::to_string(round) + "u" + std::to_string(u);
        if (describe(lookup(user.c_str())) != "[\"team\"]") failures += user + " was lost\n";
      }
    }
    return failures;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "");
}

// Creators of a missing file race to create it: one does, and the others
// find it there and edit it in turn.
TEST(GrelmEntryEditSafety, ParallelCreatorsOfAMissingFile) {
  TempDir dir;
  std::string path = dir / "group_auth";
  std::vector<pid_t> editors;
  for (int u = 0; u < 8; ++u) {
    editors.push_back(
        start_program({"add", "--create", "--file", path, "team", "u" + std::to_string(u)}));
  }
  for (pid_t pid : editors) EXPECT_EQ(wait_for(pid), 0);
  std::string file = file_bytes(path);
  ASSERT_TRUE(file.starts_with("team:")) << file;
  std::vector<std::string> users;
  for (size_t at = 5; at < file.size();) {
    size_t end = file.find_first_of(",\n", at);
    users.push_back(file.substr(at, end - at));
    at = end + 1;
  }
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::string>{"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7"}))
      << file;
  // The backup is the file as the last editor found it: one user short.
  std::string backup = file_bytes(path + "-");
  ASSERT_TRUE(backup.ends_with("\n")) << backup;
  EXPECT_TRUE(file.starts_with(backup.substr(0, backup.size() - 1) + ",")) << backup;
  EXPECT_EQ(listing(dir.path()), "group_auth group_auth-");
}

// What cannot be edited at all: exit 2, the path and the reason.
TEST(GrelmEntryEditSafety, PathsThatCannotBeEdited) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir.path(), ": cannot edit it: Is a directory\n"},
      {dir.path() + "/", ": cannot edit it: Is a directory\n"},
      {"/", ": cannot edit it: Is a directory\n"},
      {dir / "fifo", ": not a regular file, so it cannot be replaced\n"},
      {dir / "fifo/", ": cannot look it up: Not a directory\n"},
      {dir / "none/group_auth",
       ": cannot create a temporary file in " + dir.path() + "/none: No such file or directory\n"},
  };
  for (const auto& [path, reason] : cases) {
    CliRun run = run_cli({"add", "--create", "--file", path, "g", "a"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "grelm-entry: " + path + reason);
  }
}

}  // namespace
}  // namespace grelm_test
