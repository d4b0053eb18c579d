// SPDX-License-Identifier: Apache-2.0
// The audit trail as a log daemon receives it: the datagram that syslog(3)
// sends to /dev/log, here a socket of the test's own in a private mount
// namespace, one record for each change that replaced the file and none
// for anything else.
#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "group_file_sandbox.h"

namespace grelm_test {
namespace {

// A datagram socket bound at /dev/log, on a tmpfs over /dev that only this
// namespace sees; -1 where that fails.
int listen_at_dev_log() {
  if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return -1;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "/dev/log");
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The records waiting on `fd`, each on a line of its own: the <PRI> and
// then what follows the time stamp, with `pid` written PID and `who`,
// what the record should say of the caller, written WHO.
std::string records(int fd, const std::string& who) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
    std::string record(buffer, static_cast<size_t>(n));
    size_t priority_end = record.find('>') + 1;
    size_t tag = record.find("grelm-entry[");
    if (priority_end == 0 || tag == std::string::npos) {
      out += "unparsed: " + record + "\n";
      continue;
    }
    std::string rest = record.substr(tag);
    std::string pid = "[" + std::to_string(getpid()) + "]";
    if (rest.starts_with("grelm-entry" + pid)) rest.replace(11, pid.size(), "[PID]");
    if (size_t at = rest.find(who); at != std::string::npos) rest.replace(at, who.size(), "WHO");
    out += record.substr(0, priority_end) + " " + rest + "\n";
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<std::string> words;
  int status;
  std::string logged;  // the records, as records() gives them
  bool by_sudo = true;
};

TEST(GrelmEntryAudit, EachChangeIsLoggedToAuthprivWithWhoMadeIt) {
  const std::string file = kGroupFilePath;
  // A path with a control byte, which the record must not pass on.
  const std::string odd = "/etc/apache2/gr\x1bp";
  // A name with no room for a backup's: replaced all the same, exit 3.
  const std::string longest = "/etc/apache2/" + std::string(255, 'g');
  // A file for fix, which gives dave his group.
  const std::string crlf = "/etc/apache2/crlf";
  const std::string crlf2 = "/etc/apache2/crlf2";
  const std::string plan = "/etc/apache2/plan.json";
  const std::string sudo = " sudo_user=\"ad\\\\min\" sudo_uid=1000";
  // authpriv (10) * 8 + info (6).
  const std::string head = "<86> grelm-entry[PID]: ";
  const Case cases[] = {
      {"an addition", {"add", "admins", "bob", "carol"}, 0,
       head + "add file=\"" + file + "\" groups=\"admins\" users=\"bob\",\"carol\" WHO" + sudo +
           "\n"},
      {"nothing to change", {"add", "admins", "bob"}, 0, ""},
      {"a dry run", {"add", "--dry-run", "admins", "dave"}, 0, ""},
      {"a refusal", {"add", "admins", "bad:name"}, 1, ""},
      {"a removal of the users that are there", {"remove", "admins", "bob", "erin"}, 0,
       head + "remove file=\"" + file + "\" groups=\"admins\" users=\"bob\" WHO" + sudo + "\n"},
      {"a removal from every line", {"remove", "--all", "alice"}, 0,
       head + "remove --all file=\"" + file + "\" users=\"alice\" WHO" + sudo + "\n"},
      {"a group set", {"set", "admins", "dave"}, 0,
       head + "set file=\"" + file + "\" groups=\"admins\" users=\"dave\",\"carol\" WHO" + sudo +
           "\n"},
      {"a group renamed", {"rename", "admins", "ops"}, 0,
       head + "rename file=\"" + file + "\" groups=\"admins\",\"ops\" users=\"dave\" WHO" + sudo +
           "\n"},
      {"a group deleted", {"delete", "ops"}, 0,
       head + "delete file=\"" + file + "\" groups=\"ops\" users=\"dave\" WHO" + sudo + "\n"},
      {"a group that has no line", {"delete", "ops"}, 1, ""},
      {"a file created, at a path with a control byte",
       {"add", "--create", "--file", odd, "web", "zed"},
       0,
       head + "add file=\"/etc/apache2/gr\\x1bp\" groups=\"web\" users=\"zed\" WHO" + sudo + "\n"},
      {"a file created at the longest name",
       {"add", "--create", "--file", longest, "web", "zed"},
       0,
       head + "add file=\"" + longest + "\" groups=\"web\" users=\"zed\" WHO" + sudo + "\n"},
      {"an edit there, which keeps no backup", {"add", "--file", longest, "web", "yves"}, 3,
       head + "add file=\"" + longest + "\" groups=\"web\" users=\"yves\" WHO" + sudo + "\n"},
      {"a repair of a whole file", {"fix", "--yes", "--file", crlf}, 0,
       head + "fix file=\"" + crlf + "\" groups=\"web\" users=\"dave\\r\",\"dave\" WHO" +
           sudo + "\n"},
      {"the backup restored", {"restore", "--yes", "--file", crlf}, 0,
       head + "restore file=\"" + crlf + "\" groups=\"web\" users=\"dave\",\"dave\\r\" WHO" +
           sudo + "\n"},
      // The caller's note, escaped as every name is: it can forge no field
      // and no record.
      {"a note", {"add", "--create", "--audit-note", "CHG-42: onboarding", "notes", "bob"}, 0,
       head + "add file=\"" + file + "\" groups=\"notes\" users=\"bob\" note=\"CHG-42: onboarding\" WHO" +
           sudo + "\n"},
      {"a note that would forge a record",
       {"remove", "--audit-note", "x\" by=\"root\"\n<86>\x1b[2J", "notes", "bob"}, 0,
       head + "remove file=\"" + file + "\" groups=\"notes\" users=\"bob\" "
           "note=\"x\\\" by=\\\"root\\\"\\n<86>\\x1b[2J\" WHO" + sudo + "\n"},
      {"a note cut to fit", {"add", "--create", "--audit-note", std::string(600, 'n'), "notes", "bob"}, 0,
       head + "add file=\"" + file + "\" groups=\"notes\" users=\"bob\" note=\"" +
           std::string(512, 'n') + "...\"(600 bytes) WHO" + sudo + "\n"},
      {"a note on a whole file's change", {"fix", "--yes", "--audit-note", "CHG-43", "--file", crlf2}, 0,
       head + "fix file=\"" + crlf2 + "\" groups=\"web\" users=\"erin\\r\",\"erin\" note=\"CHG-43\" WHO" +
           sudo + "\n"},
      // Several edits as one: one record naming every group and user.
      {"a plan", {"apply", "--plan", plan}, 0,
       head + "apply file=\"" + file + "\" groups=\"notes\",\"team\" users=\"carol\",\"bob\" WHO" +
           sudo + "\n"},
      {"an assignment", {"assign", "carol", "team"}, 0,
       head + "assign file=\"" + file + "\" groups=\"notes\",\"team\" users=\"carol\" WHO" + sudo +
           "\n"},
      {"without sudo", {"remove", "--file", odd, "web", "zed"},
       0, head + "remove file=\"/etc/apache2/gr\\x1bp\" groups=\"web\" users=\"zed\" WHO\n",
       false},
  };
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log();
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    if (!write_group_file("admins:alice\nstaff:alice\n")) return "writing the group file";
    if (!g_file_set_contents(crlf.c_str(), "web:dave\r\n", -1, nullptr)) return "writing " + crlf;
    if (!g_file_set_contents(crlf2.c_str(), "web:erin\r\n", -1, nullptr)) return "writing " + crlf2;
    const char* operations = R"({"operations":[{"op":"add","group":"notes","users":["carol"]},
        {"op":"set","group":"team","users":["bob"],"create":true}]})";
    if (!g_file_set_contents(plan.c_str(), operations, -1, nullptr)) return "writing " + plan;
    const struct passwd* me = getpwuid(getuid());
    std::string who = (me != nullptr ? "by=\"" + std::string(me->pw_name) + "\" " : "") +
                      "uid=" + std::to_string(getuid());
    std::string out;
    for (const Case& c : cases) {
      // sudo's word for the user it ran the command for; a backslash in
      // it must come out escaped.
      if (c.by_sudo) {
        setenv("SUDO_USER", "ad\\min", 1);
        setenv("SUDO_UID", "1000", 1);
      } else {
        unsetenv("SUDO_USER");
        unsetenv("SUDO_UID");
      }
      CliRun edit = run_cli(c.words);
      out += std::string(c.what) + ": " + std::to_string(edit.status) + "\n" + records(log, who);
    }
    close(log);
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  std::string want;
  for (const Case& c : cases) {
    want += std::string(c.what) + ": " + std::to_string(c.status) + "\n" + c.logged;
  }
  EXPECT_EQ(run.output, want);
}

// The record of a change too large for one datagram is cut to fit, so
// that it is received; where it cannot be delivered at all, the command
// says so and exits 3, the change made.
TEST(GrelmEntryAudit, EveryChangeHasItsRecordOrExitsThree) {
  SandboxRun run = run_sandboxed([&]() -> std::string {
    int log = listen_at_dev_log();
    if (log < 0) return std::string("binding /dev/log: ") + strerror(errno);
    int room = 1 << 20;
    setsockopt(log, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    if (!write_group_file("admins:alice\n")) return "writing the group file";
    std::string out;
    auto received = [&] {
      std::vector<char> buffer(1 << 20);
      std::string all;
      for (ssize_t n; (n = recv(log, buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0;) {
        all += std::string(buffer.data(), static_cast<size_t>(n)) + "\n";
      }
      return all;
    };
    std::vector<std::string> many = {"add", "admins"};
    for (int i = 0; i < 40000; ++i) many.push_back("user" + std::to_string(i));
    CliRun added = run_cli(many);
    std::string record = received();
    out += "many: " + std::to_string(added.status) + " " + added.err;
    size_t more = record.find(" and ");
    size_t listed = 0;
    for (size_t at = record.find("users="); at < more; at = record.find(",\"user", at + 1)) {
      ++listed;
    }
    out += record.size() <= 8193 ? "" : "longer than 8192 bytes: " + std::to_string(record.size());
    if (more == std::string::npos) {
      out += "not cut: " + record.substr(0, 200);
    } else {
      out += " " + std::to_string(listed + std::stoul(record.substr(more + 5))) +
             " named or counted" + record.substr(record.find(" more"), 5) + "\n";
    }

    CliRun long_names =
        run_cli({"add", "admins", std::string(106500, 'x'), std::string(106500, 'y')});
    record = received();
    out += "long: " + std::to_string(long_names.status) + " " + long_names.err;
    std::string cut_x = "\"" + std::string(256, 'x') + "...\"(106500 bytes)";
    std::string cut_y = "\"" + std::string(256, 'y') + "...\"(106500 bytes)";
    out += record.find("users=" + cut_x + "," + cut_y + " ") != std::string::npos
               ? "both cut\n"
               : "not as cut: " + record.substr(0, 400) + "\n";

    // A log socket that nothing reads any more.
    close(log);
    CliRun unheard = run_cli({"add", "admins", "zed"});
    out += "unheard: " + std::to_string(unheard.status) + " " + unheard.err;
    // No log socket at all: a machine that keeps no log.
    unlink("/dev/log");
    CliRun no_log = run_cli({"add", "admins", "yves"});
    out += "no log: " + std::to_string(no_log.status) + " " + no_log.err;
    return out;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output,
            "many: 0  40000 named or counted more\n"
            "long: 0 both cut\n"
            "unheard: 3 grelm-entry: " + std::string(kGroupFilePath) +
                ": replaced, but its audit record could not be logged: Connection refused\n"
                "no log: 0 ");
}

}  // namespace
}  // namespace grelm_test
