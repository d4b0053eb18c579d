// SPDX-License-Identifier: Apache-2.0
// The audit record of callers that the common case does not show: a uid
// that the user database has no entry for (a container's --user 12345),
// and sudo's variables set by the caller to whatever it likes, which must
// stay one quoted value each and never a field of the record's own.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "cli_runner.h"
#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

// A datagram socket at /dev/log on a tmpfs over /dev that only this
// namespace sees, which any user may send to; -1 where that fails.
int listen_at_dev_log() {
  // Hides the machine's own /dev, its log socket included, so this may run only inside
  // run_sandboxed, whose mount namespace is private.
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return -1;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "/dev/log");
  // Sending to a socket file needs write permission on it, and bind creates the file with the
  // umask's bits removed. Without the chmod, a caller that has given up root could be refused.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod("/dev/log", 0666) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The records waiting on `fd`, one a line, from the tag on, with the
// process id `pid` written PID.
std::string records(int fd, pid_t pid) {
  std::string out;
  char buffer[4096];
  // Stops at the first failed recv, which is how an empty queue shows itself with MSG_DONTWAIT. An
  // empty datagram gives 0 and is still a record. Nothing waits here, so the command must have
  // finished before the call.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
    std::string record(buffer, static_cast<size_t>(n));
    // What stands before the tag, such as the time stamp, differs from run to run and is dropped.
    size_t tag = record.find("grelm-entry[");
    if (tag == std::string::npos) {
      out += "unparsed: " + record + "\n";
      continue;
    }
    std::string rest = record.substr(tag);
    std::string id = "[" + std::to_string(pid) + "]";
    // 11 is the length of "grelm-entry". A record with another process id keeps its number, so the
    // comparison at the end of the test fails on it.
    if (rest.starts_with("grelm-entry" + id)) rest.replace(11, id.size(), "[PID]");
    out += rest + "\n";
  }
  return out;
}

constexpr uid_t kNoEntry = 12345;

TEST(GrelmEntryAuditCaller, ACallerWithNoUserEntryIsLoggedByNumber) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming a uid without an entry needs root";
  // With an entry the record would carry a by= field, which the expected text leaves out.
  ASSERT_EQ(getpwuid(kNoEntry), nullptr) << "the machine has a user " << kNoEntry;
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log();
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    // Done while still root: the child edits as this uid, and needs to write in the directory as
    // well as to the file.
    if (chown("/etc/apache2", kNoEntry, kNoEntry) != 0 ||
        chown(kGroupFilePath, kNoEntry, kNoEntry) != 0) {
      return "giving the directory to the caller";
    }
    unsetenv("SUDO_USER");
    unsetenv("SUDO_UID");
    // Output still buffered at the fork would be copied into the child, and could then be written
    // twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      // The uid goes last, since without root the groups can no longer be changed. A failure shows
      // as "exit 99" in the output.
      if (setgroups(0, nullptr) != 0 || setgid(kNoEntry) != 0 || setuid(kNoEntry) != 0) _exit(99);
      CliRun edit = run_cli({"add", "admins", "bob"});
      // Leaves without running the exit handlers and stdio flushes that belong to the parent.
      _exit(edit.status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string out = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    // The child made the edit, so its id is the one in the tag, not this process's.
    out += "\n" + records(log, child);
    std::ifstream file(kGroupFilePath);
    std::string line;
    std::getline(file, line);
    out += line + "\n";
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output,
            "exit 0\n"
            "grelm-entry[PID]: add file=\"/etc/apache2/group_auth\" groups=\"admins\" "
            "users=\"bob\" uid=12345\n"
            "admins:alice,bob\n");
}

TEST(GrelmEntryAuditCaller, SudosVariablesAreEachOneQuotedValue) {
  // Digits alone, from 1 to 20 of them, are expected bare; an empty value, a sign, a blank or a
  // 21st digit puts the uid in quotes.
  struct Case {
    const char* what;
    const char* sudo_user;  // nullptr: unset
    const char* sudo_uid;
    std::string logged;  // after the record's uid=N
  } cases[] = {
      {"sudo's own values", "admin", "1000", " sudo_user=\"admin\" sudo_uid=1000"},
      {"a uid that forges the caller", "admin", "0 by=\"root\" uid=0",
       " sudo_user=\"admin\" sudo_uid=\"0 by=\\\"root\\\" uid=0\""},
      {"a user that forges the uid", "x\" sudo_uid=0 by=\"root", "1000",
       " sudo_user=\"x\\\" sudo_uid=0 by=\\\"root\" sudo_uid=1000"},
      {"an empty uid", "admin", "", " sudo_user=\"admin\" sudo_uid=\"\""},
      {"a uid with a sign", "admin", "-1", " sudo_user=\"admin\" sudo_uid=\"-1\""},
      {"the longest number of digits", "admin", "12345678901234567890",
       " sudo_user=\"admin\" sudo_uid=12345678901234567890"},
      {"one digit more", "admin", "123456789012345678901",
       " sudo_user=\"admin\" sudo_uid=\"123456789012345678901\""},
      {"a uid with digits after a blank", "admin", "1000 0",
       " sudo_user=\"admin\" sudo_uid=\"1000 0\""},
      {"a line feed that would start a record", "admin\n<86>grelm-entry[1]: add", "1000\nuid=0",
       " sudo_user=\"admin\\n<86>grelm-entry[1]: add\" sudo_uid=\"1000\\nuid=0\""},
      {"a control byte", "ad\x1b[2Jmin", "1000", " sudo_user=\"ad\\x1b[2Jmin\" sudo_uid=1000"},
      {"only the uid", nullptr, "1000", " sudo_uid=1000"},
      {"only the user", "admin", nullptr, " sudo_user=\"admin\""},
  };
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log();
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    const struct passwd* me = getpwuid(getuid());
    std::string who = (me != nullptr ? "by=\"" + std::string(me->pw_name) + "\" " : "") +
                      "uid=" + std::to_string(getuid());
    std::string out;
    int n = 0;
    for (const Case& c : cases) {
      // Each round starts again from alice alone, so every add is a real change and leaves a
      // record.
      if (!write_group_file("admins:alice\n")) return "writing the group file";
      // An unset variable has to be removed, or "only the uid" would still see the SUDO_USER of
      // the round before.
      for (auto [name, value] : {std::pair{"SUDO_USER", c.sudo_user}, {"SUDO_UID", c.sudo_uid}}) {
        if (value != nullptr) {
          setenv(name, value, 1);
        } else {
          unsetenv(name);
        }
      }
      std::string user = "u" + std::to_string(++n);
      CliRun edit = run_cli({"add", "admins", user});
      std::string got = records(log, getpid());
      std::string head =
          "grelm-entry[PID]: add file=\"/etc/apache2/group_auth\" groups=\"admins\" "
          "users=\"" +
          user + "\" " + who;
      // Only an exact head is shortened; any difference stays in the output in full. What follows
      // HEAD is then just the sudo fields.
      if (got.starts_with(head)) got.replace(0, head.size(), "HEAD");
      out += std::string(c.what) + ": " + std::to_string(edit.status) + "\n" + got;
    }
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  std::string want;
  // For "only the uid" this gives "only the uid: 0", then "HEAD sudo_uid=1000" on the next line.
  for (const Case& c : cases) want += std::string(c.what) + ": 0\nHEAD" + c.logged + "\n";
  EXPECT_EQ(run.output, want);
}

}  // namespace
}  // namespace grelm_test
