// SPDX-License-Identifier: Apache-2.0
// check --reader: whether the web server's user can open the group file,
// told from the owners, modes, ACLs and links that each case makes, and
// held to what the kernel answers when a child process of that user
// really opens the file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli_runner.h"

namespace grelm_test {
namespace {

// True only for a wait status of exactly 0, so a failing command, a shell that died and a shell
// that could not start all count alike.
bool shell(const std::string& command) {
  return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory, removed with all that the case put in it.
class CaseDir {
 public:
  // mkdtemp() writes the chosen name over the Xs, so it needs a writable array. When it fails,
  // `path_` stays empty, which the test checks before it builds any command from it.
  CaseDir() {
    char name[] = "/tmp/grelm-reader-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  // Also runs when a failed ASSERT returns out of the loop. The guard keeps a directory that was
  // never made out of the rm command.
  ~CaseDir() {
    if (!path_.empty()) shell("rm -rf '" + path_ + "'");
  }
  // A copy would name the same directory, and whichever object died first would remove it under
  // the other.
  CaseDir(const CaseDir&) = delete;
  CaseDir& operator=(const CaseDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// `text` with each "%" made the directory `top`.
std::string at_top(const std::string& text, const std::string& top) {
  std::string out;
  // There is no escape for "%", so a case cannot put a literal one in its text.
  for (char c : text) out += c == '%' ? top : std::string(1, c);
  return out;
}

// Whether `user`, with all of its groups, can open `path` for reading.
bool opens_as(const std::string& user, const std::string& path) {
  // getpwnam() returns storage that later lookups may overwrite, so the ids are copied out before
  // initgroups() looks anything up.
  struct passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr) return false;
  uid_t uid = entry->pw_uid;
  gid_t gid = entry->pw_gid;
  pid_t child = fork();
  // A process that gives up root through setuid() cannot take it back, so the switch happens in a
  // child and the test stays root for the next case.
  if (child == 0) {
    // The order matters: setting groups needs root, so setuid() comes last. Without initgroups()
    // the child would keep root's supplementary groups and might open files that the reader
    // cannot.
    if (initgroups(user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    // _exit() skips the exit handlers and stdio buffers inherited from the test process, and it
    // closes the opened file as well.
    _exit(open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Exit codes 1 (refused) and 99 (identity not switched) both read as "cannot open".
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `finding` serves twice: its text is the warning wanted from the command, and its being empty
// says that the kernel must let the reader in.
struct ReaderCase {
  const char* what;
  const char* setup;  // a shell command over the directory "%", which holds real/group_auth
  const char* path;   // what --file names
  const char* reader;
  std::string finding;  // after "PATH: warning: user \"READER\" "; "" for none
};

TEST(GrelmEntryCheckReader, WarnsWhereTheKernelWouldRefuseTheWebServersUser) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files other owners needs root";
  if (getpwnam("www-data") == nullptr) GTEST_SKIP() << "no www-data user here";
  // Shows only that the tool is there. A /tmp whose file system takes no ACLs passes here and
  // fails at the setup assertion.
  if (!shell("setfacl --version")) GTEST_SKIP() << "no acl tools";
  // The kernel picks one class, owner, then group, then others, and does not fall through: with
  // mode 0604 a reader in the file's group gets 0 and is refused, though others get 4. Once a file
  // has an ACL mask, the mode's group digit shows that mask, which is why `chmod 600` followed by
  // `u:www-data:r,m:w` is reported as 0620.
  const ReaderCase cases[] = {
      {"readable by all", "", "%/real/group_auth", "www-data", ""},
      {"root's alone", "chmod 600 %/real/group_auth", "%/real/group_auth", "www-data",
       "cannot read the file (owner root, group root, mode 0600)"},
      {"the reader's group may read it", "chgrp www-data %/real/group_auth && chmod 640 %/real/group_auth",
       "%/real/group_auth", "www-data", ""},
      {"the others may, but not the reader's group",
       "chgrp www-data %/real/group_auth && chmod 604 %/real/group_auth", "%/real/group_auth",
       "www-data", "cannot read the file (owner root, group www-data, mode 0604)"},
      {"the others may, but not the reader who owns it",
       "chown www-data %/real/group_auth && chmod 044 %/real/group_auth", "%/real/group_auth",
       "www-data", "cannot read the file (owner www-data, group root, mode 0044)"},
      {"an ACL entry for the reader", "chmod 600 %/real/group_auth && setfacl -m u:www-data:r %/real/group_auth",
       "%/real/group_auth", "www-data", ""},
      {"an ACL entry that shuts the reader out", "setfacl -m u:www-data:- %/real/group_auth",
       "%/real/group_auth", "www-data",
       "cannot read the file (owner root, group root, mode 0644, ACL user:www-data:---)"},
      {"an ACL entry for the reader that the mask takes back",
       "chmod 600 %/real/group_auth && setfacl -m u:www-data:r,m:w %/real/group_auth",
       "%/real/group_auth", "www-data",
       "cannot read the file (owner root, group root, mode 0620, ACL user:www-data:r-- limited by "
       "mask::-w-)"},
      {"an ACL entry for the reader's group",
       "chmod 600 %/real/group_auth && setfacl -m g:www-data:r %/real/group_auth",
       "%/real/group_auth", "www-data", ""},
      {"the reader's group and the file's group, neither of which may read",
       "chgrp www-data %/real/group_auth && chmod 600 %/real/group_auth && "
       "setfacl -m g:www-data:w,m:rw %/real/group_auth",
       "%/real/group_auth", "www-data",
       "cannot read the file (owner root, group www-data, mode 0660, ACL group::---, "
       "group:www-data:-w-)"},
      // With no group bits in the mode, the kernel goes by the mode alone.
      {"an ACL under an empty mask", "setfacl -m u:www-data:- %/real/group_auth && chmod g= %/real/group_auth",
       "%/real/group_auth", "www-data", ""},
      {"a directory on the path that the reader cannot enter", "chmod 700 %/real",
       "%/real/group_auth", "www-data", "cannot enter %/real (owner root, group root, mode 0700)"},
      {"a directory that the reader may search but not list", "chmod 711 %/real",
       "%/real/group_auth", "www-data", ""},
      {"a directory that an ACL closes to the reader", "setfacl -m u:www-data:r %/real",
       "%/real/group_auth", "www-data",
       "cannot enter %/real (owner root, group root, mode 0755, ACL user:www-data:r--)"},
      {"going back out of a directory closed to the reader", "chmod 700 %/real && touch %/group_auth",
       "%/real/../group_auth", "www-data", "cannot enter %/real (owner root, group root, mode 0700)"},
      {"a link through a directory that the reader cannot enter",
       "chmod 700 %/real && ln -s %/real/group_auth %/link", "%/link", "www-data",
       "cannot enter %/real (owner root, group root, mode 0700), which the link %/link leads "
       "through"},
      {"a relative link through such a directory",
       "mkdir %/etc && ln -s ../real/group_auth %/etc/link && chmod 700 %/real", "%/etc/link",
       "www-data",
       "cannot enter %/real (owner root, group root, mode 0700), which the link %/etc/link leads "
       "through"},
      {"a link from a directory closed to the reader into an open one",
       "mkdir -m 700 %/etc && ln -s %/real/group_auth %/etc/link", "%/etc/link", "www-data",
       "cannot enter %/etc (owner root, group root, mode 0700)"},
      {"a link to a file that the reader cannot read",
       "chmod 600 %/real/group_auth && ln -s real/group_auth %/link", "%/link", "www-data",
       "cannot read the file %/real/group_auth, where the link %/link leads (owner root, group "
       "root, mode 0600)"},
      {"a chain of links, all open", "ln -s real %/dir && ln -s dir/group_auth %/link", "%/link",
       "www-data", ""},
      {"another reader", "chown nobody %/real/group_auth && chmod 600 %/real/group_auth",
       "%/real/group_auth", "nobody", ""},
      {"root reads everything", "chmod 000 %/real/group_auth && chmod 700 %/real",
       "%/real/group_auth", "root", ""},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so that a closed directory or changed owner does not carry over
    // into the next one.
    CaseDir dir;
    const std::string& top = dir.path();
    // With an empty `top`, "%/real" would become "/real", and the setup would run as root on the
    // machine's own root directory.
    ASSERT_FALSE(top.empty());
    // mkdtemp() makes the directory 0700, which would stop the reader there in each case, before
    // the part under test.
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    // The modes are set outright because the umask would otherwise decide them, and the findings
    // quote 0644 and 0755.
    ASSERT_TRUE(shell("mkdir '" + top + "/real' && echo admins:alice >'" + top +
                      "/real/group_auth' && chmod 755 '" + top + "/real' && chmod 644 '" + top +
                      "/real/group_auth'"));
    if (*c.setup) {
      ASSERT_TRUE(shell(at_top(c.setup, top)));
    }
    // The path is not normalised: "%/real/../group_auth" reaches the command with its ".." in
    // place, as that case needs.
    std::string path = at_top(c.path, top);
    CliRun run = run_cli({"check", "--file", path, "--reader", c.reader});
    std::string said = run.out + run.err;
    std::string finding = at_top(c.finding, top);
    // Both kinds of finding in this table, "cannot read" and "cannot enter", contain the word
    // searched for.
    if (finding.empty()) {
      EXPECT_EQ(said.find("cannot"), std::string::npos) << said;
      EXPECT_EQ(run.status, 0) << said;
    } else {
      // The warning names the path as it was given, not where its links lead. The newline at the
      // end makes the match fail if more text follows the finding.
      std::string line = path + ": warning: user \"" + c.reader + "\" " + finding + "\n";
      EXPECT_NE(said.find(line), std::string::npos) << said << "\nwanted: " << line;
      EXPECT_EQ(run.status, 1);
    }
    // This holds the table itself to account: a row with a wrong expectation fails here even when
    // the command agrees with it.
    EXPECT_EQ(opens_as(c.reader, path), finding.empty()) << "the kernel disagrees";
  }
}

// A mistyped reader would leave the access unchecked and the file clean.
TEST(GrelmEntryCheckReader, AnUnknownReaderIsRefused) {
  TempFile file("admins:alice\n");
  CliRun run = run_cli({"check", "--file", file.path(), "--reader", "grelm-no-such-user"});
  // Compares the first line alone, so further lines may follow it. Without a newline, find() gives
  // npos and the whole text is compared.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "grelm-entry: --reader: no user \"grelm-no-such-user\" on this system; it names the "
            "web server's user");
  EXPECT_EQ(run.out, "");
  // Status 2 tells a refused command line from the 1 that a finding gives.
  EXPECT_EQ(run.status, 2);
}

// The arguments are otherwise a group file and a user to look up, and the message is checked too,
// so that status 2 from some other complaint does not pass for this refusal.
TEST(GrelmEntryCheckReader, OnlyCheckTakesTheReader) {
  TempFile file("admins:alice\n");
  CliRun run = run_cli({"groups", "--file", file.path(), "--reader", "www-data", "alice"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--reader is for check"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace grelm_test
