// SPDX-License-Identifier: Apache-2.0
// The new file of an edit never grants anyone what the old file denies,
// at any moment of the replacement: not to a reader spinning on the
// directory as another user, and not in what a run killed after any of
// its system calls leaves behind, which the next edit removes.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

// The usual case: a file that only its owner and one named user may
// read (mode 0640 with "group::---" and "mask::r--"), whose owning group
// is nobody's, in a directory that others may list and whose default ACL
// names nobody. Nobody must never read a thing in it.
void set_up_denied(const TempDir& dir, const std::string& path) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_TRUE(shell("setfacl -d -m u:nobody:r '" + dir.path() + "'"));
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  ASSERT_EQ(chown(path.c_str(), 0, 65534), 0);
  ASSERT_TRUE(shell("setfacl -b '" + path + "' && chmod 600 '" + path +
                       "' && setfacl -m u:daemon:r '" + path + "'"));
}

// The names in `dir` that nobody can open for reading.
std::string readable_by_nobody(const std::string& dir) {
  std::string names = listing(dir);
  int pipes[2];
  if (pipe(pipes) != 0) return "<pipe failed>";
  int status = as_nobody([&] {
    std::string found;
    for (size_t at = 0; at < names.size();) {
      size_t end = std::min(names.find(' ', at), names.size());
      std::string name = names.substr(at, end - at);
      at = end + 1;
      int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        found += (found.empty() ? "" : " ") + name;
        close(fd);
      }
    }
    return write(pipes[1], found.data(), found.size()) == static_cast<ssize_t>(found.size()) ? 0
                                                                                             : 1;
  });
  close(pipes[1]);
  std::string found;
  char buffer[4096];
  for (ssize_t n; (n = read(pipes[0], buffer, sizeof buffer)) > 0;) {
    found.append(buffer, static_cast<size_t>(n));
  }
  close(pipes[0]);
  return status == 0 ? found : "<as nobody: " + std::to_string(status) + ">";
}

struct Call {
  std::string name;
  int nth;  // of the calls of this name, counted from the start
};

// The system calls that an `add` makes from the creation of its new file
// to its end, from a first run under strace.
std::vector<Call> calls_of_a_replacement(const std::string& strace, const std::string& command,
                                         const std::string& log) {
  std::vector<Call> calls;
  if (!shell(strace + "-o '" + log + "' " + command)) return calls;
  std::string trace = file_bytes(log);
  unlink(log.c_str());
  std::map<std::string, int> seen;
  bool created = false;
  for (size_t at = 0; at < trace.size();) {
    size_t end = std::min(trace.find('\n', at), trace.size());
    std::string line = trace.substr(at, end - at);
    at = end + 1;
    size_t start = line.find_first_not_of("0123456789 ");
    size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos || line[start] == '-' ||
        line[start] == '+') {
      continue;
    }
    std::string name = line.substr(start, paren - start);
    int nth = ++seen[name];
    if (!created && name.starts_with("open") && line.find(".grelm-entry-") != std::string::npos) {
      created = true;
    }
    if (created) calls.push_back({name, nth});
  }
  return calls;
}

TEST(GrelmEntryWindow, KilledAfterAnySystemCallLeavesNothingWiderAndTheNextEditCleansUp) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners, and a reader as nobody, need root";
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "strace would trace the emulator";
  if (!shell("strace -V && setfacl --version")) GTEST_SKIP() << "no strace or acl tools";
  // LeakSanitizer cannot run under ptrace; the other tests hold leaks.
  const std::string strace =
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -f ";
  const std::string program = GRELM_ENTRY_PROGRAM;
  std::vector<Call> calls;
  {
    TempDir dir;
    std::string path = dir / "group_auth";
    set_up_denied(dir, path);
    calls = calls_of_a_replacement(strace, program + " add --file '" + path + "' admins bob",
                                   dir.path() + ".log");
  }
  ASSERT_GT(calls.size(), 10u) << "the run under strace made no new file";
  for (const Call& call : calls) {
    std::string where = call.name + " #" + std::to_string(call.nth);
    SCOPED_TRACE("killed on entering " + where);
    TempDir dir;
    std::string path = dir / "group_auth";
    set_up_denied(dir, path);
    std::string access = shell_output("getfacl -cp '" + path + "'");
    std::string status = shell_output(strace + "-o /dev/null -e inject=" + call.name +
                                   ":signal=KILL:when=" + std::to_string(call.nth) + " " +
                                   program + " add --file '" + path +
                                   "' admins bob >/dev/null 2>&1; echo $?");
    EXPECT_EQ(status, "137\n") << "killed, as 128 + SIGKILL";
    EXPECT_EQ(readable_by_nobody(dir.path()), "");
    std::string left = listing(dir.path());

    CliRun next = run_cli({"add", "--file", path, "admins", "carol"});
    ASSERT_EQ(next.status, 0) << next.err;
    std::string file = file_bytes(path);
    EXPECT_TRUE(file == "admins:alice,carol\n" || file == "admins:alice,bob,carol\n") << file;
    EXPECT_EQ(listing(dir.path()), "group_auth group_auth-") << "left by the kill: " << left;
    for (size_t at = 0; at < left.size();) {
      size_t end = std::min(left.find(' ', at), left.size());
      std::string name = left.substr(at, end - at);
      at = end + 1;
      if (name == "group_auth" || name == "group_auth-") continue;
      EXPECT_NE(next.err.find("removed " + dir.path() + "/" + name + ", left by an edit"),
                std::string::npos)
          << next.err;
    }
    EXPECT_EQ(readable_by_nobody(dir.path()), "");
    EXPECT_EQ(shell_output("getfacl -cp '" + path + "'"), access);
  }
}

// Nobody lists the directory and opens every name in it, over and over,
// while root edits the file with each writing command.
TEST(GrelmEntryWindow, AReaderSpinningAsAnotherUserReadsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners, and a reader as nobody, need root";
  if (!shell("setfacl --version")) GTEST_SKIP() << "no acl tools";
  TempDir dir;
  std::string path = dir / "group_auth";
  set_up_denied(dir, path);
  std::string source = dir.path() + ".htgroup";
  ASSERT_TRUE(put_file(source, "admins: alice\n"));
  int stop[2], counted[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(counted), 0);
  fflush(nullptr);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(stop[1]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    long opened = 0, rounds = 0;
    for (;;) {
      struct pollfd ended = {stop[0], POLLIN, 0};
      if (poll(&ended, 1, 0) != 0) break;
      ++rounds;
      DIR* d = opendir(dir.path().c_str());
      if (d == nullptr) continue;
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || e->d_name[1] == '.')) continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK);
        if (fd >= 0) {
          ++opened;
          close(fd);
        }
      }
      closedir(d);
    }
    long both[2] = {opened, rounds};
    _exit(write(counted[1], both, sizeof both) == sizeof both ? 0 : 1);
  }
  close(stop[0]);
  close(counted[1]);
  const std::vector<std::vector<std::string>> edits = {
      {"add", "--file", path, "admins", "bob"},
      {"import", "--yes", "--file", path, "--from-htgroup", source},
      {"set", "--file", path, "admins", "alice", "carol"},
      {"rename", "--file", path, "admins", "staff"},
      {"rename", "--file", path, "staff", "admins"},
      {"remove", "--file", path, "admins", "carol"},
  };
  for (int round = 0; round < 80; ++round) {
    for (const std::vector<std::string>& words : edits) {
      CliRun run = run_cli(words);
      ASSERT_EQ(run.status, 0) << words[0] << ": " << run.err;
    }
  }
  close(stop[1]);
  long both[2] = {-1, 0};
  EXPECT_EQ(read(counted[0], both, sizeof both), static_cast<ssize_t>(sizeof both));
  close(counted[0]);
  EXPECT_EQ(wait_for(reader), 0);
  EXPECT_EQ(both[0], 0) << "of " << both[1] << " rounds of the reader";
  EXPECT_GT(both[1], 0);
  EXPECT_EQ(readable_by_nobody(dir.path()), "");
  unlink(source.c_str());
}

}  // namespace
}  // namespace grelm_test
