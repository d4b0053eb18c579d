// SPDX-License-Identifier: Apache-2.0
// The audit record where the log socket or the caller is not the common
// case: a log daemon that listens on a stream socket (as some do), a
// machine whose sockets get a send buffer smaller than the record, and a
// caller whose user entry is larger than the first buffer that the user
// database is asked with. /dev/log is a socket of the test's own, on a
// tmpfs over /dev that only a private mount namespace sees.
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
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "group_file_sandbox.h"

// The send buffer that each local socket this program makes is given where
// it is above 0, as on a machine whose default (net.core.wmem_default) is
// that small; this program is linked with socket() wrapped.
static int small_send_buffer = 0;

extern "C" int __real_socket(int domain, int type, int protocol);
extern "C" int __wrap_socket(int domain, int type, int protocol) {
  int fd = __real_socket(domain, type, protocol);
  if (fd >= 0 && domain == AF_UNIX && small_send_buffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small_send_buffer, sizeof small_send_buffer);
  }
  return fd;
}

namespace grelm_test {
namespace {

// A socket of `type` bound at /dev/log, which any user may send to; a
// stream socket listens. -1 where that fails.
int listen_at_dev_log(int type) {
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return -1;
  // Nonblocking: a connection that never came is seen as none.
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "/dev/log");
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod("/dev/log", 0666) != 0 || (type == SOCK_STREAM && listen(fd, 8) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// All that one connection to the stream socket `listener` carried, up to
// its end, or "no connection".
std::string one_connection(int listener) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return "no connection";
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
    all.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return all;
}

// The record from the tag on, with this process's id written PID.
std::string from_tag(const std::string& record) {
  size_t tag = record.find("grelm-entry[");
  if (tag == std::string::npos) return "unparsed: " + record;
  std::string rest = record.substr(tag);
  std::string pid = "[" + std::to_string(getpid()) + "]";
  if (rest.starts_with("grelm-entry" + pid)) rest.replace(11, pid.size(), "[PID]");
  return rest;
}

// Now, in local time, as syslog(3) stamps a record.
std::string stamp() {
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
  return text;
}

std::string caller() {
  const struct passwd* me = getpwuid(getuid());
  return (me != nullptr ? "by=\"" + std::string(me->pw_name) + "\" " : "") +
         "uid=" + std::to_string(getuid());
}

TEST(GrelmEntryAuditSocket, AStreamDaemonGetsEachRecordOnItsOwnConnectionEndedByANul) {
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log(SOCK_STREAM);
    if (log < 0) return std::string("listening at /dev/log: ") + strerror(errno);
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    unsetenv("SUDO_USER");
    unsetenv("SUDO_UID");
    std::string who = caller();
    std::string out;
    for (const char* user : {"bob", "carol"}) {
      std::string before = stamp();
      CliRun edit = run_cli({"add", "admins", user});
      std::string after = stamp();
      std::string got = one_connection(log);
      // syslog(3)'s time stamp, "Jan  3 10:35:37", of a moment of the run.
      std::string stamped = got.size() > 4 ? got.substr(4, before.size()) : got;
      if (stamped != before && stamped != after) {
        out += "stamped " + stamped + ", not " + before + "\n";
      }
      if (size_t at = got.find(who); at != std::string::npos) got.replace(at, who.size(), "WHO");
      out += std::to_string(edit.status) + " " + edit.err + "|" +
             (got.starts_with("<86>") ? "" : "no <86>: ") + from_tag(got) + "|\n";
    }
    out += "then: " + one_connection(log) + "\n";
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  const std::string head =
      "grelm-entry[PID]: add file=\"/etc/apache2/group_auth\" groups=\"admins\" users=";
  const std::string nul(1, '\0');
  EXPECT_EQ(run.output, "0 |" + head + "\"bob\" WHO" + nul + "|\n0 |" + head + "\"carol\" WHO" +
                            nul + "|\nthen: no connection\n");
}

// The one datagram waiting on `log`, or "none".
std::string datagram(int log) {
  std::vector<char> got(1 << 16);
  ssize_t n = recv(log, got.data(), got.size(), MSG_DONTWAIT);
  return n < 0 ? "none" : std::string(got.data(), static_cast<size_t>(n));
}

// A datagram larger than the socket's send buffer is refused whole; the
// record is cut to fit the buffer that the socket has, and so delivered:
// the smallest buffer that the kernel gives, and one just under what the
// record's own limit needs.
TEST(GrelmEntryAuditSocket, TheRecordFitsASendBufferSmallerThanItsLimit) {
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log(SOCK_DGRAM);
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    int room = 1 << 20;
    setsockopt(log, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    std::string out;
    for (int asked : {1, 4000}) {
      // The kernel doubles what it is asked for, up from its least.
      small_send_buffer = asked;
      int probe = socket(AF_UNIX, SOCK_DGRAM, 0);
      int buffer = 0;
      socklen_t size = sizeof buffer;
      getsockopt(probe, SOL_SOCKET, SO_SNDBUF, &buffer, &size);
      close(probe);
      if (buffer >= 8192 + 256) return "a send buffer of " + std::to_string(buffer) + " is no test";
      std::vector<std::string> many = {"add", "admins"};
      for (int i = 0; i < 3000; ++i) {
        many.push_back("u" + std::to_string(asked) + "_" + std::to_string(i));
      }
      CliRun added = run_cli(many);
      small_send_buffer = 0;
      std::string record = datagram(log);
      size_t more = record.find(" and ");
      size_t listed = 0;
      for (size_t at = record.find("users="); at < more; at = record.find(",\"u", at + 1)) {
        ++listed;
      }
      out += std::to_string(added.status) + " " + added.err;
      if (record.size() + 256 > static_cast<size_t>(buffer)) {
        out += "a record of " + std::to_string(record.size()) + " bytes for a send buffer of " +
               std::to_string(buffer);
      }
      out += more == std::string::npos
                 ? " not cut: " + record.substr(0, 200) + "\n"
                 : std::to_string(listed + std::stoul(record.substr(more + 5))) +
                       " named or counted\n";
    }
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "0 3000 named or counted\n0 3000 named or counted\n");
}

// The part of `record` from " KEY=" up to the next " KEY=" or the end.
std::string field(const std::string& record, const std::string& key, const std::string& next) {
  size_t at = record.find(" " + key + "=");
  if (at == std::string::npos) return "no " + key;
  size_t end = record.find(" " + next + "=", at + 1);
  return record.substr(at + 1, end == std::string::npos ? end : end - at - 1);
}

// Each name is shown whole up to its limit (a path: four times a name's)
// and cut past it from its first byte on; a list that does not fit names
// the first that do, in order, and counts the rest; the groups, which
// come first, leave room for the users.
TEST(GrelmEntryAuditSocket, NamesAndListsAreCutAtTheirLimits) {
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log(SOCK_DGRAM);
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    unsetenv("SUDO_USER");
    unsetenv("SUDO_UID");
    std::string out;
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    const std::string longest(256, 'n'), longer = "A" + std::string(300, 'x');
    run_cli({"add", "admins", longest, longer});
    out += field(datagram(log), "users", "by") + "\n";

    // Paths of 1024 and 1025 bytes, in folders of 200-byte names.
    std::string folder = "/etc/apache2";
    for (int i = 0; i < 4; ++i) {
      folder += "/" + std::string(200, static_cast<char>('a' + i));
      if (mkdir(folder.c_str(), 0755) != 0) return "making " + folder;
    }
    for (size_t size : {1024u, 1025u}) {
      std::string path = folder + "/" + std::string(size - folder.size() - 1, 'f');
      run_cli({"add", "--create", "--file", path, "web", "zed"});
      std::string got = field(datagram(log), "file", "groups");
      out += got == "file=\"" + path + "\"" ? "whole"
             : got == "file=\"" + path.substr(0, 1024) + "...\"(" + std::to_string(size) + " bytes)"
                 ? "cut"
                 : got.substr(0, 80);
      out += " at " + std::to_string(size) + "\n";
    }

    // Long names, then a short one that would still fit.
    std::vector<std::string> words = {"add", "admins"};
    for (int i = 0; i < 40; ++i) words.push_back("u" + std::to_string(i) + std::string(240, 'p'));
    words.push_back("z");
    run_cli(words);
    std::string users = field(datagram(log), "users", "by");
    std::string want = "users=";
    size_t listed = 0;
    while (listed < 40 &&
           users.starts_with(want + (listed ? "," : "") + "\"" + words[2 + listed] + "\"")) {
      want += (listed ? ",\"" : "\"") + words[2 + listed] + "\"";
      ++listed;
    }
    out += users == want + " and " + std::to_string(41 - listed) + " more"
               ? "the first names, the rest counted\n"
               : "not as cut: " + users.substr(users.size() > 300 ? users.size() - 300 : 0) + "\n";

    // A repair of many groups' lines: both lists named in part and counted.
    std::string many;
    for (int i = 0; i < 2000; ++i) {
      many += "group" + std::to_string(i) + ":user" + std::to_string(i) + "\r\n";
    }
    if (!write_group_file(many)) return "writing the group file";
    run_cli({"fix", "--yes", "--file", kGroupFilePath});
    std::string record = datagram(log);
    for (auto [key, next] : {std::pair{"groups", "users"}, {"users", "by"}}) {
      std::string list = field(record, key, next);
      out += std::string(key) + (list.starts_with(std::string(key) + "=\"\"") ? " none named"
                                 : list.ends_with(" more") ? " named and counted"
                                                           : " not cut") + ", ";
    }
    out += record.size() <= 8192 ? "fits\n" : "too long\n";
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "users=\"" + std::string(256, 'n') + "\",\"A" + std::string(255, 'x') +
                            "...\"(301 bytes)\n"
                            "whole at 1024\ncut at 1025\n"
                            "the first names, the rest counted\n"
                            "groups named and counted, users named and counted, fits\n");
}

// glibc asks first with a buffer of 1 KiB; an entry with a longer
// comment field needs the buffer grown.
TEST(GrelmEntryAuditSocket, ACallerWithALargeUserEntryIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "a user entry of the test's own needs root";
  constexpr uid_t kLarge = 12346;
  ASSERT_EQ(getpwuid(kLarge), nullptr) << "the machine has a user " << kLarge;
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log(SOCK_DGRAM);
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    // The machine's user database, and one entry more, in this namespace.
    std::ifstream machine("/etc/passwd");
    std::string users((std::istreambuf_iterator<char>(machine)), std::istreambuf_iterator<char>());
    users += "wide:x:12346:12346:" + std::string(4000, 'w') + ":/nonexistent:/bin/false\n";
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    {
      std::ofstream copy("/etc/apache2/passwd");
      copy << users;
    }
    if (mount("/etc/apache2/passwd", "/etc/passwd", "none", MS_BIND, nullptr) != 0) {
      return std::string("covering /etc/passwd: ") + strerror(errno);
    }
    if (chown("/etc/apache2", kLarge, kLarge) != 0 ||
        chown(kGroupFilePath, kLarge, kLarge) != 0) {
      return "giving the directory to the caller";
    }
    unsetenv("SUDO_USER");
    unsetenv("SUDO_UID");
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kLarge) != 0 || setuid(kLarge) != 0) _exit(99);
      _exit(run_cli({"add", "admins", "bob"}).status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    char got[4096];
    ssize_t n = recv(log, got, sizeof got, MSG_DONTWAIT);
    close(log);
    std::string record = n < 0 ? "none" : std::string(got, static_cast<size_t>(n));
    size_t tag = record.find("]: ");
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " +
           (tag == std::string::npos ? record : record.substr(tag + 3));
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output,
            "0 add file=\"/etc/apache2/group_auth\" groups=\"admins\" users=\"bob\" by=\"wide\" "
            "uid=12346");
}

}  // namespace
}  // namespace grelm_test
