// SPDX-License-Identifier: Apache-2.0
// What an edit may never widen or follow: the new file has exactly the old
// one's owner, group, mode, ACL and extended attributes; links are followed
// only where the kernel would follow them for the caller; a file with other
// hard links is left alone unless asked; and each failed step after the new
// file is written is reported by its own exit status.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

// Everything that decides who may do what with the file at `path`.
std::string access_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "<missing>";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
         std::to_string(st.st_mode & 07777) + "\n" +
         shell_output("getfacl --omit-header --absolute-names '" + path + "' 2>&1") +
         shell_output("getfattr --absolute-names -d -m - -e hex '" + path + "' 2>&1 | tail -n +2");
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct AccessCase {
  const char* what;
  mode_t mode;
  const char* dir_setup;   // a shell command, "%" standing for the directory
  const char* file_setup;  // the same, "%" for the file
};

std::string with_quoted(const char* command, const std::string& path) {
  std::string out;
  for (const char* c = command; *c; ++c) out += *c == '%' ? "'" + path + "'" : std::string(1, *c);
  return out;
}

// Writes the file in a fresh directory set up as `c` says, edits it, and
// holds the new file to the old one's access.
void expect_access_kept(const AccessCase& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  std::string path = dir / "group_auth";
  if (*c.dir_setup) {
    ASSERT_TRUE(shell(with_quoted(c.dir_setup, dir.path())));
  }
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  // The file starts without the ACL that the directory gave it.
  ASSERT_TRUE(shell("setfacl -b '" + path + "'"));
  ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  if (*c.file_setup) {
    ASSERT_TRUE(shell(with_quoted(c.file_setup, path)));
  }
  std::string before = access_of(path);
  ino_t old_inode = inode_of(path);

  CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_NE(inode_of(path), old_inode) << "replaced, not rewritten in place";
  EXPECT_EQ(access_of(path), before);
  EXPECT_EQ(access_of(path + "-"), before) << "the backup is the old file";
  EXPECT_EQ(listing(dir.path()), "group_auth group_auth-");
}

const char kDefaultAcl[] = "setfacl -d -m u:nobody:rw %";
const char kUserAttribute[] = "setfattr -n user.grelm -v kept %/group_auth";

TEST(GrelmEntryEditAccess, TheNewFileHasExactlyTheOldFilesAccess) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files other owners needs root";
  if (!shell("getfacl --version && getfattr --version")) GTEST_SKIP() << "no acl or attr tools";
  const AccessCase cases[] = {
      {"a default ACL on the directory, mode 600", 0600, kDefaultAcl, ""},
      {"a default ACL on the directory, mode 640", 0640, kDefaultAcl, ""},
      {"a default ACL on the directory, mode 660", 0660, kDefaultAcl, ""},
      {"an ACL of its own under a default ACL", 0640, kDefaultAcl,
       "setfacl -m u:daemon:r,g:adm:rw %"},
      {"a setgid directory of another group", 0640, "chgrp 4242 % && chmod g+s %", "chgrp 33 %"},
      {"only the owner differs from the caller's", 0640, "", "chown 1234 %"},
      {"only the group differs from the caller's", 0640, "", "chgrp 33 %"},
      {"several attributes, one of them empty", 0644, "",
       "setfattr -n user.first -v 1 % && setfattr -n user.empty % && "
       "setfattr -n trusted.last -v x %"},
  };
  for (const AccessCase& c : cases) expect_access_kept(c);
}

TEST(GrelmEntryEditAccess, ASecurityLabelIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "setting a security label needs root";
  TempDir probe;
  std::string file = probe / "label";
  ASSERT_TRUE(put_file(file, ""));
  if (!shell("setfattr -n security.grelm -v label '" + file + "'")) {
    GTEST_SKIP() << "this file system (" << shell_output("stat -f -c %T /tmp")
                 << ") takes no security label here";
  }
  expect_access_kept({"a security label", 0640, "", "setfattr -n security.grelm -v label %"});
}

// The groups of `add` below, as another user or the caller plants links.
struct LinkCase {
  const char* what;
  const char* dir;  // under the test's directory, made with `dir_mode`
  mode_t dir_mode;
  bool dir_of_nobody;
  bool planted_by_nobody;
  const char* to;  // the link's target, under the test's directory
  int status;
  std::string err;    // a part of it; "" for none at all
  std::string after;  // of real/group_auth
};

// Links are followed as the kernel's fs.protected_symlinks would follow
// them for root, and a file is never created through a link.
TEST(GrelmEntryEditAccess, LinksAreFollowedOnlyWhereTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "planting links as another user needs root";
  const std::string old = "admins:alice\n", edited = "admins:alice,bob\n";
  const LinkCase cases[] = {
      {"another user's link to a missing file in a sticky directory", "sticky", 01777, false, true,
       "real/nologin", 2,
       "of user 65534 in a sticky directory that all may write, as the kernel would not\n", old},
      {"another user's link to the file in a sticky directory", "sticky", 01777, false, true,
       "real/group_auth", 2,
       "of user 65534 in a sticky directory that all may write, as the kernel would not\n", old},
      {"the caller's own link in a sticky directory", "sticky", 01777, false, false,
       "real/group_auth", 0, "", edited},
      {"a link of the sticky directory's owner", "theirs", 01777, true, true, "real/group_auth", 0,
       "", edited},
      {"another user's link in a directory that is not sticky", "open", 0777, false, true,
       "real/group_auth", 0, "", edited},
      {"the caller's own link to a missing file", "mine", 0755, false, false, "real/nologin", 2,
       "real/nologin, which is missing, and no file is created through a link\n", old},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top / "real").c_str(), 0755), 0);
    ASSERT_TRUE(put_file(top / "real/group_auth", old));
    std::string dir = top / c.dir;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    if (c.dir_of_nobody) {
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    std::string link = dir + "/group_auth", to = top / c.to;
    auto plant = [&] { return symlink(to.c_str(), link.c_str()) == 0 ? 0 : 1; };
    ASSERT_EQ(c.planted_by_nobody ? as_nobody(plant) : plant(), 0);

    CliRun run = run_cli({"add", "--file", link, "admins", "bob"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(file_bytes(top / "real/group_auth"), c.after);
    EXPECT_EQ(listing(top / "real"), c.status == 0 ? "group_auth group_auth-" : "group_auth")
        << "nothing created where a link points";
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
  }
}

// A chain ends where the kernel's does: 40 links are followed, 41 are not,
// and a loop ends too.
TEST(GrelmEntryEditAccess, LinkChainsEndAtTheKernelsLimit) {
  for (int length : {40, 41, 0}) {
    SCOPED_TRACE(length ? std::to_string(length) + " links" : "a loop");
    TempDir dir;
    ASSERT_TRUE(put_file(dir / "group_auth", "admins:alice\n"));
    std::string first = dir / "l1";
    if (length == 0) {
      ASSERT_EQ(symlink("l2", first.c_str()), 0);
      ASSERT_EQ(symlink("l1", (dir / "l2").c_str()), 0);
    }
    for (int i = 1; i <= length; ++i) {
      std::string to = i == length ? "group_auth" : "l" + std::to_string(i + 1);
      ASSERT_EQ(symlink(to.c_str(), (dir / ("l" + std::to_string(i))).c_str()), 0);
    }
    CliRun run = run_cli({"add", "--file", first, "admins", "bob"});
    if (length == 40) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(file_bytes(dir / "group_auth"), "admins:alice,bob\n");
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "grelm-entry: " + first +
                             ": cannot follow its links: Too many levels of symbolic "
                             "links\n");
      EXPECT_EQ(file_bytes(dir / "group_auth"), "admins:alice\n");
    }
  }
}

// The other names of a file with hard links would keep the old contents,
// and so a user taken off here would stay on there: refused, unless asked.
TEST(GrelmEntryEditAccess, AFileWithOtherHardLinksIsLeftUnlessAsked) {
  TempDir dir;
  std::string path = dir / "group_auth", other = dir / "chroot_group_auth";
  const std::string old = "admins:alice,bob\n";
  ASSERT_TRUE(put_file(path, old));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);

  CliRun refused = run_cli({"remove", "--file", path, "admins", "bob"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "grelm-entry: " + path +
                             ": refused: the file has 1 other hard link, which would keep the old "
                             "contents; --break-hard-links replaces it all the same\n");
  EXPECT_EQ(file_bytes(path), old);

  CliRun shown = run_cli({"remove", "--dry-run", "--file", path, "admins", "bob"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("+admins:alice\n"), std::string::npos) << shown.out;

  CliRun asked = run_cli({"remove", "--break-hard-links", "--file", path, "admins", "bob"});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(file_bytes(path), "admins:alice\n");
  EXPECT_EQ(file_bytes(other), old);
  EXPECT_EQ(listing(dir.path()), "chroot_group_auth group_auth group_auth-");

  CliRun elsewhere = run_cli({"groups", "--break-hard-links", "--file", path, "alice"});
  EXPECT_EQ(elsewhere.status, 2);
  EXPECT_NE(elsewhere.err.find("--break-hard-links is for add, remove"), std::string::npos)
      << elsewhere.err;
}

// The temporary file's name fits beside a file whose name is as long as
// the file system allows; a backup's cannot, and the edit says so.
TEST(GrelmEntryEditAccess, AFileNameOfTheLongestLength) {
  TempDir dir;
  long name_max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_max, 0);
  std::string name(static_cast<size_t>(name_max), 'g');
  std::string path = dir / name;
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "grelm-entry: " + path + ": replaced, but no backup was kept, as its name " +
                         path + "- would be longer than the file system allows\n");
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_EQ(listing(dir.path()), name);
}

// System calls that fail or are missing, by strace's fault injection on
// the program itself: each failure is reported with its own status, and
// each missing call has its fallback.
TEST(GrelmEntryEditAccess, FaultsOfTheSystemCallsAroundTheReplacement) {
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "strace would trace the emulator";
  if (!shell("strace -V")) GTEST_SKIP() << "no strace here";
  struct Fault {
    const char* what;
    const char* inject;  // "pread64:..." counts only the reads of the file itself
    bool exists;         // the file, before the edit
    const char* group;   // admins edits the first line; ops appends one
    int status;
    std::string err;             // "%" for the directory; "*" at its end, anything after
    std::string after;           // the file's bytes
    bool backed_up = false;      // the old file kept as group_auth- (a replacement's first step)
    const char* dir_setup = "";  // a shell command, "%" for the directory
    const char* attribute = nullptr;  // user.grelm's value after, where the row is about it
  };
  const std::string old = "admins:alice\nstaff:carol\n";
  const std::string edited = "admins:alice,bob\nstaff:carol\n";
  const Fault faults[] = {
      {"the new file's flush fails", "fsync:error=EIO:when=1", true, "admins", 2,
       "cannot flush the new file to disk: Input/output error", old},
      {"the directory's flush fails", "fsync:error=EIO:when=2", true, "admins", 3,
       "replaced, but the directory % could not be flushed to disk: Input/output error", edited,
       true},
      {"no exchange on this file system", "renameat2:error=EINVAL", true, "admins", 0, "", edited,
       true},
      {"no RENAME_NOREPLACE on this file system", "renameat2:error=EINVAL", false, "admins", 0, "",
       "admins:bob\n"},
      {"the exchange refused", "renameat2:error=EPERM", true, "admins", 2,
       "cannot rename the new file over it: Operation not permitted", old, true},
      {"the backup cannot be linked", "linkat:error=EMLINK", true, "admins", 2,
       "cannot keep the old file as %/group_auth-: Too many links", old},
      // The backup's temporary name taken (by another editor's, or by chance).
      {"the backup's temporary name taken once", "linkat:error=EEXIST:when=1", true, "admins", 0,
       "", edited, true},
      {"every temporary name for the backup taken", "linkat:error=EEXIST", true, "admins", 2,
       "cannot keep the old file as %/group_auth-: File exists", old},
      // Counted among the stats in the directory: the file's, the
      // directory's, the file's again, the backup name's, and then the
      // temporary link's, which must be the file itself.
      {"the backup's temporary link cannot be checked", "newfstatat:error=EIO:when=6", true,
       "admins", 2,
       "changed since it was read (its identity, size or times differ), so it was left as it is; "
       "run the command again",
       old},
      {"no socket for the audit record", "socket:error=EMFILE", true, "admins", 3,
       "replaced, but its audit record could not be logged: Too many open files", edited, true},
      {"the backup cannot be renamed into place", "renameat:error=EIO", true, "admins", 2,
       "cannot keep the old file as %/group_auth-: Input/output error", old},
      {"no copy_file_range", "copy_file_range:error=ENOSYS", true, "admins", 0, "", edited, true},
      {"copy_file_range across file systems", "copy_file_range:error=EXDEV", true, "admins", 0, "",
       edited, true},
      {"copy_file_range refused for these files", "copy_file_range:error=EINVAL", true, "admins", 0,
       "", edited, true},
      {"copy_file_range not supported here", "copy_file_range:error=EOPNOTSUPP", true, "admins", 0,
       "", edited, true},
      {"copy_file_range refused for this descriptor", "copy_file_range:error=EBADF", true, "admins",
       0, "", edited, true},
      {"a read error while planning", "pread64:error=EIO:when=1", true, "admins", 2,
       "cannot read it: Input/output error", old},
      {"a read error at the edited line", "pread64:error=EIO:when=3", true, "admins", 2,
       "cannot write the new file: Input/output error", old},
      {"the file ends before the edited line", "pread64:retval=0:when=3", true, "admins", 2,
       "changed since it was read (it is shorter), so it was left as it is; run the command again",
       old},
      {"disk full at the edited line", "write:error=ENOSPC:when=1", true, "admins", 2,
       "cannot write the new file: No space left on device", old},
      {"a write of the edited line that takes nothing", "write:retval=0:when=1", true, "admins", 2,
       "cannot write the new file: No space left on device", old},
      {"disk full at the appended line", "write:error=ENOSPC:when=1", true, "ops", 2,
       "cannot write the new file: No space left on device", old},
      {"the old file cannot be removed once swapped out", "unlinkat:error=EIO:when=1", true,
       "admins", 3,
       "replaced, but the old file could not be removed from %/.group_auth.grelm-entry-*", edited,
       true},
      {"no extended attributes on this file system", "flistxattr:error=EOPNOTSUPP", true, "admins",
       0, "", edited, true},
      {"no extended attributes in this kernel", "flistxattr:error=ENOSYS", true, "admins", 0, "",
       edited, true},
      {"the directory's ACL cannot be taken off the new file", "fremovexattr:error=EPERM", true,
       "admins", 2,
       "cannot take the extended attribute system.posix_acl_access that the old file lacks off the "
       "new file: Operation not permitted",
       old, false, kDefaultAcl},
      {"the old file's attributes cannot be listed", "flistxattr:error=EIO:when=1", true, "admins",
       2, "cannot list its extended attributes: Input/output error", old},
      // Between asking for the size of a list or a value and reading it,
      // the old file's attributes can change.
      {"the old file's attributes grow while they are listed", "flistxattr:error=ERANGE:when=2",
       true, "admins", 0, "", edited, true, kUserAttribute, "kept"},
      {"the old file's attributes go while they are listed", "flistxattr:retval=0:when=2", true,
       "admins", 0, "", edited, true, kUserAttribute, "<none>"},
      {"an attribute grows while it is read", "fgetxattr:error=ERANGE:when=2", true, "admins", 0,
       "", edited, true, kUserAttribute, "kept"},
      {"an attribute is emptied while it is read", "fgetxattr:retval=0:when=2", true, "admins", 0,
       "", edited, true, kUserAttribute, ""},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    std::string path = dir / "group_auth";
    if (f.exists) {
      ASSERT_TRUE(put_file(path, old));
    }
    if (*f.dir_setup) {
      ASSERT_TRUE(shell(with_quoted(f.dir_setup, dir.path())));
    }
    // The dynamic linker reads libraries with pread64 too, and stats
    // them: those count only in the file or its directory.
    std::string only;
    if (std::string(f.inject).starts_with("pread64")) only = "-P '" + path + "' ";
    if (std::string(f.inject).starts_with("newfstatat")) only = "-P '" + dir.path() + "' ";
    // LeakSanitizer cannot run under ptrace; the other tests hold leaks.
    std::string command =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f "
        "-qq -o /dev/null " +
        only + "-e inject=" + f.inject + " " + GRELM_ENTRY_PROGRAM + " add --create --file '" +
        path + "' " + f.group + " bob 2>&1 >/dev/null";
    int status = -1;
    std::string err = shell_output(command, &status);
    EXPECT_EQ(status, f.status);
    std::string want = f.err;
    if (size_t at = want.find('%'); at != std::string::npos) want.replace(at, 1, dir.path());
    std::string left = f.backed_up ? "group_auth group_auth-" : "group_auth";
    if (want.ends_with('*')) {
      want = "grelm-entry: " + path + ": " + want.substr(0, want.size() - 1);
      EXPECT_EQ(err.substr(0, want.size()), want);
      EXPECT_TRUE(listing(dir.path()).ends_with(" " + left)) << "the old file is left";
    } else {
      EXPECT_EQ(err, want.empty() ? "" : "grelm-entry: " + path + ": " + want + "\n");
      EXPECT_EQ(listing(dir.path()), left);
    }
    EXPECT_EQ(file_bytes(path), f.after);
    if (f.backed_up) {
      EXPECT_EQ(file_bytes(path + "-"), old);
    }
    if (f.attribute) {
      char value[16];
      ssize_t size = getxattr(path.c_str(), "user.grelm", value, sizeof value);
      EXPECT_EQ(size < 0 ? "<none>" : std::string(value, static_cast<size_t>(size)), f.attribute);
    }
  }
}

// close() of the new file fails: the data may not be on disk, so nothing
// is replaced. Which close() that is, a first run under strace finds out.
TEST(GrelmEntryEditAccess, AFailedCloseOfTheNewFileReplacesNothing) {
  if (*GRELM_ENTRY_EMULATOR) GTEST_SKIP() << "strace would trace the emulator";
  if (!shell("strace -V")) GTEST_SKIP() << "no strace here";
  TempDir dir;
  std::string path = dir / "group_auth", log = dir.path() + ".log";
  const std::string old = "admins:alice\n";
  ASSERT_TRUE(put_file(path, old));
  const std::string program =
      std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}") + "detect_leaks=0 strace -qq ";
  const std::string edit =
      std::string(" ") + GRELM_ENTRY_PROGRAM + " add --file '" + path + "' admins bob 2>&1";
  ASSERT_TRUE(shell(program + "-e trace=openat,close -o '" + log + "'" + edit));
  std::string trace = file_bytes(log);
  unlink(log.c_str());
  unlink((path + "-").c_str());
  ASSERT_TRUE(put_file(path, old));
  size_t opened = trace.find(".grelm-entry-");
  ASSERT_NE(opened, std::string::npos) << trace;
  size_t end = trace.find('\n', opened);
  std::string fd = trace.substr(trace.rfind("= ", end) + 2, end - trace.rfind("= ", end) - 2);
  size_t closed = trace.find("close(" + fd + ")", end);
  ASSERT_NE(closed, std::string::npos) << trace;
  int nth = 0;
  for (size_t at = trace.find("close("); at <= closed; at = trace.find("close(", at + 1)) ++nth;

  int status = -1;
  std::string err = shell_output(
      program + "-o /dev/null -e inject=close:error=EIO:when=" + std::to_string(nth) + edit,
      &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err, "grelm-entry: " + path + ": cannot write the new file: Input/output error\n");
  EXPECT_EQ(file_bytes(path), old);
  EXPECT_EQ(listing(dir.path()), "group_auth");
}

// Started with its standard descriptors closed, the program edits the file
// as ever, and nothing it prints lands in the file.
TEST(GrelmEntryEditAccess, ClosedStandardDescriptors) {
  TempDir dir;
  std::string path = dir / "group_auth";
  ASSERT_TRUE(put_file(path, "admins:alice\n"));
  const std::string closed = " <&- >&- 2>&-";
  std::string program = std::string(GRELM_ENTRY_EMULATOR) + " " + GRELM_ENTRY_PROGRAM + " ";
  std::replace(program.begin(), program.end(), '|', ' ');
  int status = -1;
  shell_output("sh -c \"" + program + "add --file '" + path + "' admins bob" + closed + "\"",
               &status);
  EXPECT_EQ(status, 0);
  shell_output(
      "sh -c \"" + program + "remove --file '" + path + "' admins nobody-here" + closed + "\"",
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(path), "admins:alice,bob\n");
  EXPECT_EQ(listing(dir.path()), "group_auth group_auth-");
}

// Paths relative to the working directory, through a directory, its
// parent and a relative link, name the same files as the kernel reads them.
TEST(GrelmEntryEditAccess, RelativePaths) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  ASSERT_EQ(symlink("d/group_auth", (dir / "link").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(mkdir((dir / "d/e").c_str(), 0755), 0);
  std::string top = dir.path().substr(dir.path().rfind('/') + 1);
  const std::string paths[] = {"group_auth",
                               "d/group_auth",
                               "./d/../d/group_auth",
                               "link",
                               dir / "d/../d/group_auth",
                               "d/e/../../d/group_auth",
                               "d/e/../../../" + top + "/d/group_auth",
                               // Links whose size reads 0, as procfs's do.
                               "/proc/self/cwd/d/group_auth"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    bool in_d = path != "group_auth";
    std::string real = in_d ? "d/group_auth" : "group_auth";
    ASSERT_TRUE(put_file(real, "admins:alice\n"));
    CliRun run = run_cli({"add", "--file", path, "admins", "bob"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_bytes(real), "admins:alice,bob\n");
    EXPECT_EQ(listing("d"), in_d ? "e group_auth group_auth-" : "e");
    unlink(real.c_str());
  }
  // From two levels down, climbing past the working directory twice.
  ASSERT_EQ(chdir("d/e"), 0);
  ASSERT_TRUE(put_file("../group_auth", "admins:alice\n"));
  CliRun run = run_cli({"add", "--file", "../../../" + top + "/d/group_auth", "admins", "bob"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes("../group_auth"), "admins:alice,bob\n");
  EXPECT_EQ(listing(".."), "e group_auth group_auth-");
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
}  // namespace grelm_test
