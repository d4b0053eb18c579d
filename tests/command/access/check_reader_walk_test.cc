// SPDX-License-Identifier: Apache-2.0
// check --reader over the paths and ACLs that the kernel reads in ways a
// walk of names can miss: ids wider than a byte or two, each order that
// the entries may stand in, "." and ".." and empty names, the link limit,
// fs.protected_symlinks either way, and a relative --file. Each case runs
// in a child with a private mount namespace, where the users and groups
// it needs are added to a copy of the user and group databases and the
// sysctl's file is covered by one of the case's own; there the command's
// answer is held to what the kernel says when a child of that user
// really opens the file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/acl_xattr.h"
#include "cli_runner.h"

namespace grelm_test {
namespace {

// Inside a case's child the commands run in its mount namespace, so `setfacl` and `chown` can
// resolve the added names. The removal of the directory runs outside it.
bool shell(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// `top` is absolute, so "/../%/real/group_auth" turns into "/..//tmp/...", with a doubled slash
// that the walk has to accept too.
std::string at_top(const std::string& text, const std::string& top) {
  std::string out;
  for (char c : text) out += c == '%' ? top : std::string(1, c);
  return out;
}

// Users whose ids fill all four bytes, so that a misread byte anywhere
// names someone else. grelm-far's twin differs from him in the top byte
// alone; grelm-outer is a group he is not in, with a larger id than his.
constexpr char kExtraUsers[] =
    "grelm-far:x:16909060:16909061::/nonexistent:/usr/sbin/nologin\n"
    "grelm-twin:x:33686276:33686276::/nonexistent:/usr/sbin/nologin\n";
// In hex, grelm-far is uid 0x01020304 and gid 0x01020305, his twin 0x02020304, grelm-crew
// 0x02030405 and grelm-outer 0x03040506. grelm-far belongs to grelm-crew only through its member
// list, so that group is found by initgroups() and not from his passwd entry.
constexpr char kExtraGroups[] =
    "grelm-far:x:16909061:\n"
    "grelm-crew:x:33752069:grelm-far\n"
    "grelm-outer:x:50595078:\n"
    "grelm-twin:x:33686276:\n";

// The second value is for an open that fails whoever the reader is, such as the chain of 41 links.
// For it the exit status is left unchecked.
enum class Kernel {
  kAgrees,   // the reader opens the file exactly when there is no finding
  kRefuses,  // no finding, and the open fails for a reason reading reports
};

// The rows are filled by position, so one that sets `cwd` must also spell out `kernel` and
// `links`, if only as the defaults.
struct WalkCase {
  const char* what;
  const char* setup;  // over "%", which holds real/group_auth (0644) in real/ (0755)
  const char* path;   // what --file names
  const char* reader;
  std::string finding;  // after "PATH: warning: user \"READER\" "; "" for none
  Kernel kernel = Kernel::kAgrees;
  // The text is written as it stands into the file that covers the sysctl, so "on" tests a value
  // that is no number. "missing" is special: it makes the file disappear instead.
  const char* links = nullptr;  // fs.protected_symlinks as this case sees it; nullptr: "1"
  const char* cwd = nullptr;    // where the command runs, for a relative path
};

// Filled in the child and rebuilt in the parent from the pipe. The other fields mean something
// only while `failure` is empty.
struct Outcome {
  std::string failure;  // what kept the case from running
  int status = -1;
  std::string said;
  bool opens = false;
};

// Called in the case's child, so the lookup reads the extended databases, and the process it forks
// inherits both the mount namespace and the working directory that a relative `path` needs.
bool opens_as(const std::string& user, const std::string& path) {
  struct passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr) return false;
  uid_t uid = entry->pw_uid;
  gid_t gid = entry->pw_gid;
  pid_t child = fork();
  if (child == 0) {
    // The groups are set while the process is still root. initgroups() reads the bound group file,
    // which is how grelm-far gets grelm-crew, on which several cases depend.
    if (initgroups(user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    _exit(open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be read gives an empty string, the same as an empty file.
std::string whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The explicit flush() brings a write error to light while the stream can still report it. A
// failed open leaves the stream failed, so it gives false as well.
bool put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Must be called straight after the failing call, before anything else can change errno.
std::string failed(const std::string& step) { return step + ": " + strerror(errno); }

// In the child: the namespace, the databases, the sysctl and the case.
std::string case_in_namespace(const WalkCase& c, const std::string& top, Outcome* outcome) {
  // The process must already be the forked child: the namespace belongs to whoever calls this, and
  // the test process has to keep the machine's own mounts.
  if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
  // The new namespace starts with copies of the mounts, and where / is shared they still pass
  // mounts on to the originals. Without this step the binds below could land on the machine's real
  // /etc/passwd. MS_REC takes in the mounts beneath /, /proc among them.
  if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failed("making / private");
  }
  const std::string passwd = top + "/passwd", group = top + "/group";
  // The real databases are read before they are covered, and extended, not replaced, so that root,
  // www-data, nobody and daemon still resolve.
  if (!put(passwd, whole("/etc/passwd") + kExtraUsers) ||
      !put(group, whole("/etc/group") + kExtraGroups)) {
    return "writing the databases";
  }
  // A bind over the file itself keeps its path, so whatever reads /etc/passwd or /etc/group by
  // name from here on gets the copy.
  if (mount(passwd.c_str(), "/etc/passwd", "none", MS_BIND, nullptr) != 0 ||
      mount(group.c_str(), "/etc/group", "none", MS_BIND, nullptr) != 0) {
    return failed("binding the databases");
  }
  // The default does not depend on the machine, so the command gets the same input wherever the
  // test runs.
  std::string links = c.links != nullptr ? c.links : "1";
  if (links == "missing") {
    // An empty tmpfs over the directory leaves no protected_symlinks in it to open. It hides the
    // other entries of /proc/sys/fs too, but only in this namespace.
    if (mount("tmpfs", "/proc/sys/fs", "tmpfs", 0, "mode=0755") != 0) {
      return failed("covering /proc/sys/fs");
    }
  } else {
    // The bind changes what a reader of the file is told, not the rule that the kernel applies.
    // The caller therefore compares with the kernel only where the two values match.
    const std::string value = top + "/protected_symlinks";
    if (!put(value, links + "\n") ||
        mount(value.c_str(), "/proc/sys/fs/protected_symlinks", "none", MS_BIND, nullptr) != 0) {
      return failed("covering fs.protected_symlinks");
    }
  }
  // Explicit modes again, so that the umask does not reach the findings that quote them.
  if (!shell("mkdir '" + top + "/real' && echo admins:alice >'" + top +
             "/real/group_auth' && chmod 755 '" + top + "/real' && chmod 644 '" + top +
             "/real/group_auth'")) {
    return "making the group file";
  }
  // Has to follow the binds: `setfacl -m u:grelm-far:r` fails unless the name can be looked up.
  if (*c.setup && !shell(at_top(c.setup, top))) return "the case's setup";
  // Comes after the setup, which may be what creates the directory, as with "%/open". It moves
  // only this child and the processes it starts.
  if (c.cwd != nullptr && chdir(at_top(c.cwd, top).c_str()) != 0) return failed("chdir");
  const std::string path = at_top(c.path, top);
  // A relative path is handed over as it is, so the command itself has to start from the working
  // directory.
  CliRun run = run_cli({"check", "--file", path, "--reader", c.reader});
  outcome->status = run.status;
  outcome->said = run.out + run.err;
  // Asked within the same namespace and directory, and after the command, so both answers are
  // about the same files.
  outcome->opens = opens_as(c.reader, path);
  return "";
}

// The child sends back one string: "STATUS OPENS", a newline and the command's output, or "!" and
// the reason why the case could not run.
Outcome run_case(const WalkCase& c, const std::string& top) {
  Outcome outcome;
  int fds[2];
  // Close-on-exec keeps programs that the child starts from holding the write end, which would put
  // off the end of file that the parent reads up to.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    outcome.failure = failed("pipe2");
    return outcome;
  }
  // Empties the stdio buffers before the fork, so that the child holds no copy of pending output
  // that it could print a second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome seen;
    std::string failure = case_in_namespace(c, top, &seen);
    // A status starts with a digit or a minus sign, so a leading "!" cannot be mistaken for one.
    std::string report = failure.empty() ? std::to_string(seen.status) + " " +
                                               (seen.opens ? "1" : "0") + "\n" + seen.said
                                         : "!" + failure;
    // write() may take only part of a long report, so it is repeated from where it stopped.
    for (size_t at = 0; at < report.size();) {
      ssize_t n = write(fds[1], report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // Leaves without returning into the test loop, which would otherwise go on in two processes.
    _exit(0);
  }
  // Needed before the reading starts: while the parent holds a write end of its own, read() never
  // reports the end of the pipe.
  close(fds[1]);
  std::string report;
  char chunk[4096];
  ssize_t n;
  // Reads to the end before waiting for the child. The other way round, a report larger than the
  // pipe holds would block the child in write() while the parent waited for it to exit.
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) report.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An empty report means that the child ended before it could write, which is a failure of the
  // case and not an answer.
  if (report.empty() || report[0] == '!') {
    outcome.failure = report.empty() ? "the child said nothing" : report.substr(1);
    return outcome;
  }
  // The first newline ends the header, and later ones belong to the output. For "1 0\nabc", `lf`
  // is 3: the status is 1, the byte before `lf` is '0', so `opens` is false, and `said` is "abc".
  size_t lf = report.find('\n');
  outcome.status = std::stoi(report.substr(0, report.find(' ')));
  outcome.opens = report[lf - 1] == '1';
  outcome.said = report.substr(lf + 1);
  return outcome;
}

// The kernel's value of fs.protected_symlinks, which a test cannot change
// without changing the machine: cases that see the other value are held
// to the rule alone.
std::string machine_links_value() {
  // Read in the test process, outside the cases' namespaces, so this is the real file and not a
  // cover. If it cannot be read, the result is "", which equals none of the `links` values in the
  // table.
  std::string value = whole("/proc/sys/fs/protected_symlinks");
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// A chain of `count` links, %/l1 -> %/l2 -> ... -> %/lCOUNT -> the group file.
std::string chain(int count) {
  // chain(3) gives "ln -s real/group_auth %/l3 && ln -s l3 %/l2 && ln -s l2 %/l1". The targets are
  // relative, and a link's target is resolved from the directory that holds the link, so they need
  // no "%".
  std::string command = "ln -s real/group_auth %/l" + std::to_string(count);
  for (int i = count - 1; i >= 1; --i) {
    command += " && ln -s l" + std::to_string(i + 1) + " %/l" + std::to_string(i);
  }
  return command;
}

TEST(GrelmEntryCheckReaderWalk, AgreesWithTheKernelOnIdsOrdersNamesAndLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "other owners and a private mount namespace need root";
  if (getpwnam("www-data") == nullptr) GTEST_SKIP() << "no www-data user here";
  if (!shell("setfacl --version")) GTEST_SKIP() << "no acl tools";
  // These strings are named variables because the table keeps only their c_str() pointers; a
  // temporary would be gone before the loop runs the setup.
  const std::string chain40 = chain(40) + " && chmod 600 %/real/group_auth";
  const std::string chain41 = chain(41) + " && chmod 600 %/real/group_auth";
  // `chown -h` gives the link itself to nobody, not the file it leads to. The link's owner is then
  // neither the reader nor root, who owns the directory, and that is the combination that the
  // sysctl refuses.
  const std::string sticky =
      "mkdir -m 1777 %/shared && ln -s %/real/group_auth %/shared/link && chown -h nobody "
      "%/shared/link";
  // Two rows in numbers. With `u:grelm-far:r,m:w` the entry's r-- and the mask's -w- have no bit
  // in common, so nothing is granted, and the mode shows the mask as its group digit: 0620. With
  // `u:grelm-twin:r` the reader is 0x01020304 and the entry names 0x02020304, so a comparison that
  // dropped the top byte would let him in; the right answer falls to other::---.
  const WalkCase cases[] = {
      // Ids that fill all four bytes.
      {"a named user entry for a reader with a four-byte uid",
       "chmod 600 %/real/group_auth && setfacl -m u:grelm-far:r %/real/group_auth",
       "%/real/group_auth", "grelm-far", ""},
      {"a named user entry that shuts such a reader out",
       "setfacl -m u:grelm-far:- %/real/group_auth", "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0644, ACL user:grelm-far:---)"},
      {"an entry for a user whose uid differs in its top byte alone",
       "chmod 600 %/real/group_auth && setfacl -m u:grelm-twin:r %/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0640, ACL other::---)"},
      {"a named group entry with a four-byte gid",
       "chmod 600 %/real/group_auth && setfacl -m g:grelm-crew:r %/real/group_auth",
       "%/real/group_auth", "grelm-far", ""},
      {"the file's group with a four-byte gid",
       "chgrp grelm-crew %/real/group_auth && chmod 640 %/real/group_auth", "%/real/group_auth",
       "grelm-far", ""},
      // The entries in each order that a file can hold them.
      {"the others' entry after named entries that do not apply",
       "setfacl -m u:grelm-twin:-,g:grelm-outer:- %/real/group_auth", "%/real/group_auth",
       "grelm-far", ""},
      {"the others' entry shut after named entries that do not apply",
       "chmod 640 %/real/group_auth && setfacl -m u:grelm-twin:r,g:grelm-outer:r %/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0640, ACL other::---)"},
      {"a mask just after the named group that grants",
       "chmod 600 %/real/group_auth && setfacl -m g:grelm-crew:r,m:w %/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0620, ACL group:grelm-crew:r-- limited "
       "by mask::-w-)"},
      {"a mask two entries after the named group that grants",
       "chmod 600 %/real/group_auth && setfacl -m g:grelm-crew:r,g:grelm-outer:r,m:w "
       "%/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0620, ACL group:grelm-crew:r-- limited "
       "by mask::-w-)"},
      {"a mask after the groups, after the named user who is the reader",
       "chmod 600 %/real/group_auth && setfacl -m u:grelm-far:r,g:grelm-crew:r,m:w "
       "%/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group root, mode 0620, ACL user:grelm-far:r-- limited by "
       "mask::-w-)"},
      {"a mask that lets the named user read",
       "chmod 600 %/real/group_auth && setfacl -m u:grelm-far:r,g:grelm-outer:-,m:r "
       "%/real/group_auth",
       "%/real/group_auth", "grelm-far", ""},
      {"the file's group shut, a later group of the reader's open",
       "chgrp grelm-crew %/real/group_auth && chmod 600 %/real/group_auth && "
       "setfacl -m g:grelm-far:r,m:r %/real/group_auth",
       "%/real/group_auth", "grelm-far", ""},
      {"the reader's groups all shut, the others' entry open",
       "chgrp grelm-crew %/real/group_auth && chmod 604 %/real/group_auth && "
       "setfacl -m u:grelm-twin:r %/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner root, group grelm-crew, mode 0644, ACL group::---)"},
      {"the file's owner's entry, for a reader who owns it",
       "chown grelm-far %/real/group_auth && chmod 044 %/real/group_auth && "
       "setfacl -m g:grelm-far:r %/real/group_auth",
       "%/real/group_auth", "grelm-far",
       "cannot read the file (owner grelm-far, group root, mode 0044)"},
      {"the reader owns a file only its owner may read",
       "chown grelm-far %/real/group_auth && chmod 400 %/real/group_auth", "%/real/group_auth",
       "grelm-far", ""},
      {"the reader owns a directory only its owner may search",
       "chown grelm-far %/real && chmod 100 %/real", "%/real/group_auth", "grelm-far", ""},
      // The web server's user is not always a large uid.
      {"a reader whose uid is 1", "chmod 600 %/real/group_auth", "%/real/group_auth", "daemon",
       "cannot read the file (owner root, group root, mode 0600)"},
      {"a directory closed to a reader whose uid is 1", "chmod 700 %/real", "%/real/group_auth",
       "daemon", "cannot enter %/real (owner root, group root, mode 0700)"},
      // ".", ".." and empty names.
      {"\".\" then \"..\" out of a directory",
       "mkdir %/open && cp %/real/group_auth %/open/group_auth && chmod 600 "
       "%/open/group_auth && echo admins:bob >%/group_auth",
       "%/open/./../group_auth", "www-data", ""},
      {"an empty name then \"..\" out of a directory",
       "mkdir %/open && cp %/real/group_auth %/open/group_auth && chmod 600 "
       "%/open/group_auth && echo admins:bob >%/group_auth",
       "%/open//../group_auth", "www-data", ""},
      {"empty names before a closed directory", "chmod 700 %/real", "%//real//group_auth",
       "www-data", "cannot enter %/real (owner root, group root, mode 0700)"},
      {"\".\" names before a closed directory", "chmod 700 %/real", "%/./real/./group_auth",
       "www-data", "cannot enter %/real (owner root, group root, mode 0700)"},
      {"\"..\" from the root", "chmod 700 %/real", "/../%/real/group_auth", "www-data",
       "cannot enter %/real (owner root, group root, mode 0700)"},
      {"a link to a name of one byte",
       "chmod 600 %/real/group_auth && ln %/real/group_auth %/real/g && ln -s g %/real/link",
       "%/real/link", "www-data",
       "cannot read the file %/real/g, where the link %/real/link leads (owner root, group root, "
       "mode 0600)"},
      {"\"..\" after a link goes up from where the link leads",
       "mkdir %/real/sub && ln -s real/sub %/link && echo admins:bob >%/group_auth && chmod 600 "
       "%/group_auth",
       "%/link/../group_auth", "www-data", ""},
      {"\"..\" after a link to a closed directory's child",
       "mkdir %/real/sub && ln -s real/sub %/link && chmod 600 %/real/group_auth && echo "
       "admins:bob >%/group_auth",
       "%/link/../group_auth", "www-data",
       "cannot read the file %/real/group_auth, where the link %/link leads (owner root, group "
       "root, "
       "mode 0600)"},
      // The kernel follows 40 links in one lookup and refuses the 41st.
      {"40 links to a file the reader cannot read", chain40.c_str(), "%/l1", "www-data",
       "cannot read the file %/real/group_auth, where the link %/l40 leads (owner root, group "
       "root, "
       "mode 0600)"},
      {"41 links, which no open follows", chain41.c_str(), "%/l1", "www-data", "",
       Kernel::kRefuses},
      // fs.protected_symlinks.
      {"another's link in a sticky directory that all may write", sticky.c_str(), "%/shared/link",
       "www-data",
       "may not follow the link %/shared/link (owner nobody, in a sticky directory that all may "
       "write, of owner root: fs.protected_symlinks)",
       Kernel::kAgrees, "1"},
      {"the same link where the sysctl is off", sticky.c_str(), "%/shared/link", "www-data", "",
       Kernel::kAgrees, "0"},
      {"the same link where the sysctl cannot be read", sticky.c_str(), "%/shared/link", "www-data",
       "may not follow the link %/shared/link (owner nobody, in a sticky directory that all may "
       "write, of owner root: fs.protected_symlinks)",
       Kernel::kAgrees, "missing"},
      {"the same link where the sysctl holds no number", sticky.c_str(), "%/shared/link",
       "www-data",
       "may not follow the link %/shared/link (owner nobody, in a sticky directory that all may "
       "write, of owner root: fs.protected_symlinks)",
       Kernel::kAgrees, "on"},
      {"the reader's own link there",
       "mkdir -m 1777 %/shared && ln -s %/real/group_auth %/shared/link && chown -h www-data "
       "%/shared/link",
       "%/shared/link", "www-data", ""},
      {"the directory's owner's link there",
       "mkdir -m 1777 %/shared && chown nobody %/shared && ln -s %/real/group_auth %/shared/link "
       "&& chown -h nobody %/shared/link",
       "%/shared/link", "www-data", ""},
      {"another's link in a sticky directory that not all may write",
       "mkdir -m 1775 %/shared && ln -s %/real/group_auth %/shared/link && chown -h nobody "
       "%/shared/link",
       "%/shared/link", "www-data", ""},
      {"another's link in a directory that all may write, not sticky",
       "mkdir -m 0777 %/shared && ln -s %/real/group_auth %/shared/link && chown -h nobody "
       "%/shared/link",
       "%/shared/link", "www-data", ""},
      // A relative --file is walked from the working directory.
      {"a relative path through a closed directory", "chmod 700 %/real", "real/group_auth",
       "www-data", "cannot enter %/real (owner root, group root, mode 0700)", Kernel::kAgrees,
       nullptr, "%"},
      {"a relative path up and into a closed directory", "mkdir %/open && chmod 700 %/real",
       "../real/group_auth", "www-data", "cannot enter %/real (owner root, group root, mode 0700)",
       Kernel::kAgrees, nullptr, "%/open"},
      {"a relative path to a file the reader cannot read", "chmod 600 %/real/group_auth",
       "real/group_auth", "www-data", "cannot read the file (owner root, group root, mode 0600)",
       Kernel::kAgrees, nullptr, "%"},
  };
  const std::string machine_links = machine_links_value();
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop because mkdtemp() uses up the Xs, and each case needs them back.
    char name[] = "/tmp/grelm-reader-walk-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string top = name;
    // Opens the 0700 that mkdtemp() sets; otherwise each reader but root would be stopped here.
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    Outcome outcome = run_case(c, top);
    // Done before any assertion on the outcome, so that a failing case leaves nothing behind. The
    // child has exited by now, and its binds of files in this directory went with its namespace.
    shell("rm -rf '" + top + "'");
    // A case that could not be set up stops the whole test, so that it is not taken for a
    // disagreement about access.
    ASSERT_EQ(outcome.failure, "");
    const std::string finding = at_top(c.finding, top);
    const std::string path = at_top(c.path, top);
    if (finding.empty()) {
      // Looks for the start of a warning and not for "cannot", since a finding here may also read
      // "may not follow the link".
      EXPECT_EQ(outcome.said.find("warning: user"), std::string::npos) << outcome.said;
      if (c.kernel == Kernel::kAgrees) {
        EXPECT_EQ(outcome.status, 0) << outcome.said;
      }
    } else {
      // For a relative --file, the prefix is the path as typed, "real/group_auth", while the
      // finding names the directory by its absolute path.
      const std::string line = path + ": warning: user \"" + c.reader + "\" " + finding + "\n";
      EXPECT_NE(outcome.said.find(line), std::string::npos) << outcome.said << "\nwanted: " << line;
      EXPECT_EQ(outcome.status, 1);
    }
    // On a machine whose value is 1, the rows for "0", "missing" and "on" are held to the
    // command's answer alone. Rows without `links` are compared on any machine, since none of them
    // has a link that the sysctl would refuse.
    const bool kernel_sees_this = c.links == nullptr || std::string(c.links) == machine_links;
    if (!kernel_sees_this) continue;
    if (c.kernel == Kernel::kAgrees) {
      EXPECT_EQ(outcome.opens, finding.empty()) << "the kernel disagrees";
    } else {
      // With 41 links the open fails for root as well, so the refusal says nothing about this
      // reader, and the command must not blame him for it.
      EXPECT_FALSE(outcome.opens) << "the kernel opened it";
    }
  }
}

// The attribute's bytes as the kernel stores them, and bytes that are no
// ACL, which the walk takes as "cannot tell".
TEST(GrelmEntryCheckReaderWalk, AclAttributeBytes) {
  using grelm_tool::AclEntry;
  // The length is given because the literal contains NUL bytes, and a string built from the bare
  // pointer would end at the first one.
  const std::string header("\x02\0\0\0", 4);
  const std::string entry("\x02\0\x04\0\x04\x03\x02\x01", 8);  // user 0x01020304: r--
  // `entries` is the size wanted after the call, which is 0 for each input that must be rejected,
  // even where a whole entry comes before the cut one.
  struct Case {
    const char* what;
    std::string bytes;
    bool parsed;
    size_t entries;
  } cases[] = {
      {"no entries", header, true, 0},
      {"one entry", header + entry, true, 1},
      {"two entries", header + entry + entry, true, 2},
      {"a short header", header.substr(0, 3), false, 0},
      {"nothing", "", false, 0},
      {"a cut entry", header + entry.substr(0, 7), false, 0},
      {"an entry and a cut one", header + entry + entry.substr(0, 1), false, 0},
      {"version 1", std::string("\x01\0\0\0", 4) + entry, false, 0},
      {"version 3", std::string("\x03\0\0\0", 4) + entry, false, 0},
      {"version 2 in the other byte order", std::string("\0\0\0\x02", 4) + entry, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a leftover entry, so a parser that appends to the vector, or leaves it alone
    // when it fails, is caught by the size check.
    std::vector<AclEntry> entries = {{1, 2, 3}};
    EXPECT_EQ(grelm_tool::parse_acl_xattr(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                          c.bytes.size(), &entries),
              c.parsed);
    ASSERT_EQ(entries.size(), c.entries);
    for (const AclEntry& e : entries) {
      // The four id bytes all differ, so reading them in the wrong order would give 0x04030201,
      // and losing one would show as well.
      EXPECT_EQ(e.tag, 2);
      EXPECT_EQ(e.perm, 4);
      EXPECT_EQ(e.id, 0x01020304u);
    }
  }
}

}  // namespace
}  // namespace grelm_test
