// SPDX-License-Identifier: Apache-2.0
// The lookup under a file system that is within its rights: read() that
// returns fewer bytes than asked anywhere in a file, EINTR, and EIO. This
// program defines read() (and __read_chk(), where a fortified read of a
// buffer of known size would go) itself, so the library's calls, which
// pass through the dynamic linker, come here; the real read is the system
// call. Only reads of the group file are tampered with. It defines
// g_try_malloc() too, to refuse memory on demand.
#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "grelm_entry.h"
#include "lookup/group_file_source.h"
#include "group_file_sandbox.h"
#include "cli/groups_command.h"
#include "cli/members_command.h"
#include "cli_runner.h"
#include "models.h"
#include "test_streams.h"

namespace {

struct Tampering {
  bool armed = false;  // only inside a sandboxed body
  dev_t device = 0;
  ino_t inode = 0;
  size_t max_read = SIZE_MAX;  // at most this many bytes per call
  bool random_sizes = false;   // or a random number up to max_read
  bool eintr_first = false;    // fail each real read once with EINTR
  bool eintr_always = false;   // fail every read with EINTR, for ever
  size_t truncate_after = 0;   // empty the file right after this call (1-based); 0: never
  size_t eio_at = 0;           // fail this call (1-based) with EIO; 0: none
  off_t reported_size = -1;    // what fstat() says the size is; -1: the truth
  // Leave errno at EINTR when a read returns 0, as a read() that succeeds
  // may; a read after that one fails with EIO.
  bool eintr_at_end = false;
  bool end_given = false;
  // A file that changes while it is read: each of the first
  // `changing_readings` readings (fstat() at offset 0, then reads) makes it
  // the next of `versions` right after its first read, in place or by a
  // rename; fstat() past offset 0 then gives what it gave at the open, with
  // `moved` moved during those readings (or it fails with EIO). Readings
  // past them change nothing.
  std::vector<std::string> versions;
  size_t changing_readings = 0;
  bool by_rename = false;
  // Or changed by this project's editor, which keeps the old file as a
  // backup (a second link) and replaces it by a rename: `add v0part0 eN`
  // in the N-th reading, the tampering held off meanwhile.
  bool by_editor = false;
  enum class Moved { kTruth, kSize, kMtimeSec, kMtimeNsec, kCtimeNsec, kFails } moved = Moved::kTruth;
  size_t readings = 0;
  bool changed_in_reading = false;
  struct stat at_open {};
  std::vector<ino_t> earlier_inodes;  // group files that renames replaced
  std::mt19937 random{42};
  // Where set, the first read of the group file waits until a byte can be
  // read from this descriptor: the lookup holds the file open meanwhile.
  int release = -1;
  bool no_memory = false;  // every g_try_malloc() fails
  bool eintr_given = false;
  size_t calls = 0;  // read() calls on the group file
  size_t bytes = 0;  // bytes they returned
};

Tampering tampering;

bool is_group_file(int fd) {
  struct stat st;
  return tampering.armed && syscall(SYS_fstat, fd, &st) == 0 && st.st_dev == tampering.device &&
         (st.st_ino == tampering.inode ||
          std::count(tampering.earlier_inodes.begin(), tampering.earlier_inodes.end(), st.st_ino));
}

off_t offset_of(int fd) { return static_cast<off_t>(syscall(SYS_lseek, fd, 0, SEEK_CUR)); }

bool edited_by_the_command(const Tampering& t) {
  std::string user = "e" + std::to_string(t.readings);
  return grelm_test::run_cli({"add", "v0part0", user}).status == 0;
}

void put_next_version(Tampering& t) {
  const std::string& next = t.versions[t.readings % t.versions.size()];
  if (t.by_rename || t.by_editor) {
    t.armed = false;
    bool done = t.by_editor ? edited_by_the_command(t) : grelm_test::write_group_file(next);
    t.armed = true;
    struct stat st;
    if (!done || stat(grelm_test::kGroupFilePath, &st) != 0) abort();
    t.earlier_inodes.push_back(t.inode);
    t.inode = st.st_ino;
    return;
  }
  int fd = open(grelm_test::kGroupFilePath, O_WRONLY | O_CLOEXEC);
  if (fd < 0 || pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) {
    abort();
  }
  close(fd);
}

ssize_t real_read(int fd, void* into, size_t size) { return syscall(SYS_read, fd, into, size); }

ssize_t interposed_read(int fd, void* into, size_t size) {
  if (!is_group_file(fd)) return real_read(fd, into, size);
  Tampering& t = tampering;
  ++t.calls;
  if (t.release >= 0 && t.calls == 1) {
    char byte;
    real_read(t.release, &byte, 1);
  }
  if (t.eio_at == t.calls) {
    errno = EIO;
    return -1;
  }
  if (t.eintr_always) {
    errno = EINTR;
    return -1;
  }
  if (t.eintr_first && !t.eintr_given) {
    t.eintr_given = true;
    errno = EINTR;
    return -1;
  }
  t.eintr_given = false;
  if (t.end_given) {
    errno = EIO;
    return -1;
  }
  size_t limit = t.random_sizes ? 1 + t.random() % t.max_read : t.max_read;
  ssize_t n = real_read(fd, into, std::min(size, limit));
  if (n > 0) t.bytes += static_cast<size_t>(n);
  if (n == 0 && t.eintr_at_end) {
    t.end_given = true;
    errno = EINTR;
  }
  if (t.truncate_after == t.calls && truncate(grelm_test::kGroupFilePath, 0) != 0) abort();
  if (n > 0 && t.readings > 0 && t.readings <= t.changing_readings && !t.changed_in_reading) {
    t.changed_in_reading = true;
    put_next_version(t);
  }
  return n;
}

}  // namespace

extern "C" ssize_t read(int fd, void* into, size_t size) { return interposed_read(fd, into, size); }
// A file that grows after the lookup's fstat() is one whose size fstat()
// under-reports.
extern "C" int fstat(int fd, struct stat* st) noexcept {
  auto result = static_cast<int>(syscall(SYS_fstat, fd, st));
  if (result == 0 && tampering.reported_size >= 0 && is_group_file(fd)) {
    st->st_size = tampering.reported_size;
  }
  Tampering& t = tampering;
  if (result != 0 || t.versions.empty() || !is_group_file(fd)) return result;
  if (offset_of(fd) == 0) {
    ++t.readings;
    t.changed_in_reading = false;
    t.at_open = *st;
  } else if (t.moved != Tampering::Moved::kTruth) {
    *st = t.at_open;
    bool changing = t.readings <= t.changing_readings;
    if (changing && t.moved == Tampering::Moved::kFails) {
      errno = EIO;
      return -1;
    }
    if (changing && t.moved == Tampering::Moved::kSize) ++st->st_size;
    if (changing && t.moved == Tampering::Moved::kMtimeSec) ++st->st_mtim.tv_sec;
    if (changing && t.moved == Tampering::Moved::kMtimeNsec) st->st_mtim.tv_nsec ^= 1;
    if (changing && t.moved == Tampering::Moved::kCtimeNsec) st->st_ctim.tv_nsec ^= 1;
  }
  return result;
}
extern "C" ssize_t __read_chk(int fd, void* into, size_t size, size_t) {
  return interposed_read(fd, into, size);
}
// GLib's g_try_new() of a constant count comes here too.
extern "C" gpointer g_try_malloc(gsize size) {
  using TryMalloc = gpointer (*)(gsize);
  static auto* real = reinterpret_cast<TryMalloc>(dlsym(RTLD_NEXT, "g_try_malloc"));
  return tampering.armed && tampering.no_memory ? nullptr : real(size);
}
extern "C" gpointer g_try_malloc_n(gsize count, gsize size) {
  using TryMallocN = gpointer (*)(gsize, gsize);
  static auto* real = reinterpret_cast<TryMallocN>(dlsym(RTLD_NEXT, "g_try_malloc_n"));
  return tampering.armed && tampering.no_memory ? nullptr : real(count, size);
}

namespace grelm_test {
namespace {

using grelm_model::model_groups;
using namespace std::string_literals;

struct Outcome {
  std::string answer;  // encode() of the lookup's answer
  size_t calls = 0, bytes = 0;
};

std::string library_answer(const std::string& user) { return encode(lookup(user.c_str())); }

// Writes the group file, then looks `user` up with reads tampered with as
// `plan` says, in a sandboxed child: through the library, or as `ask` does.
Outcome lookup_with(const std::string& file, const std::string& user, const Tampering& plan,
                    std::string (*ask)(const std::string&) = library_answer) {
  SandboxRun run = run_sandboxed([&] {
    if (!write_group_file(file)) return std::string("write failed");
    struct stat st;
    if (stat(kGroupFilePath, &st) != 0) return std::string("stat failed");
    tampering = plan;
    tampering.device = st.st_dev;
    tampering.inode = st.st_ino;
    tampering.armed = true;
    // A lookup that never returns ends the child, and the test says so.
    alarm(60);
    std::string answer = ask(user);
    alarm(0);
    tampering.armed = false;
    return std::to_string(tampering.calls) + " " + std::to_string(tampering.bytes) + " " + answer;
  });
  Outcome out;
  if (!run.available || !run.ok) {
    out.answer = "sandbox: " + run.reason;
    return out;
  }
  size_t first = run.output.find(' '), second = run.output.find(' ', first + 1);
  out.calls = std::stoul(run.output.substr(0, first));
  out.bytes = std::stoul(run.output.substr(first + 1, second - first - 1));
  out.answer = run.output.substr(second + 1);
  return out;
}

// A file whose line across the read buffer's end reads `h:alice` before
// that end and `h:alice2` in full.
std::string line_across_the_buffer_end() {
  std::string file;
  while (file.size() < grelm::kReadChunkSize - 100) file += "pad:bob,carol\n";
  file += std::string(grelm::kReadChunkSize - file.size() - 8, 'x') + "\n";
  return file + "h:alice" + "2\nlast:bob\n";
}

std::string big_file() {
  std::string file;
  for (int i = 0; file.size() < 3 * grelm::kReadChunkSize + 100; ++i) {
    file += "group" + std::to_string(i) + ":alice2,bob,carol" + std::to_string(i % 7) + "\n";
    if (i % 2500 == 700) file += "ops" + std::to_string(i) + ":dave,alice\n";
  }
  return file + "last:x,alice";
}

struct Row {
  std::string file;
  std::string user;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // Cut after 12 bytes, this file would list alice.
      {"admins:alice2\n", "alice"},
      {"admins:alice2\n", "alice2"},
      {"g1:a\ng2:b,a\ng3:a\ng4:c,a\ng5:a\n", "a"},
      {"g1:a\ng2:b,a\ng3:a\ng4:c,a\ng5:a\n", "b"},
      {"g:x,\0a\nh:a,b\nlast:b"s, "a"},
      {"g:x,\0a\nh:a,b\nlast:b"s, "b"},
      {big_file(), "alice"},
      {big_file(), "carol3"},
      {big_file(), "alic"},
      {big_file(), "dave"},
      {line_across_the_buffer_end(), "alice"},
      {line_across_the_buffer_end(), "alice2"},
      {"", "alice"},
      // A name longer than the read chunk, read again once its line lists
      // the user.
      {std::string(70000, 'n') + ":bob,alice\nh:alice", "alice"},
      {std::string(70000, 'n') + ":bob,alice\nh:alice", "bob"},
  };
  return table;
}

size_t listing_lines(const std::string& file, const std::string& user) {
  size_t count = 0;
  for (const std::string& line : grelm_model::split(file, '\n')) {
    count += model_groups(line, user).has_value();
  }
  return count;
}

Tampering reads_of_at_most(size_t bytes, bool random_sizes = false) {
  Tampering plan;
  plan.max_read = bytes;
  plan.random_sizes = random_sizes;
  return plan;
}

// Every read goes through this program: the bytes it handed over are the
// whole file, and failing every read fails the lookup of a listed user.
TEST(LookupReadFaults, TheTestSeesEveryReadOfTheLookup) {
  for (const Row& row : rows()) {
    SCOPED_TRACE("user " + row.user + ", file of " + std::to_string(row.file.size()) + " bytes");
    Outcome clean = lookup_with(row.file, row.user, Tampering());
    EXPECT_EQ(clean.answer, encode(model_groups(row.file, row.user)));
    // A fifth listing line ends the reading early.
    if (listing_lines(row.file, row.user) <= 4) {
      EXPECT_EQ(clean.bytes, row.file.size());
    }
  }
  Tampering every_read_fails;
  every_read_fails.eio_at = 1;
  Outcome failed = lookup_with(big_file(), "alice", every_read_fails);
  EXPECT_EQ(failed.calls, 1u);
  EXPECT_EQ(failed.answer, "N");
  ASSERT_NE(encode(model_groups(big_file(), "alice")), "N");
}

TEST(LookupReadFaults, ShortReadsAndEintrGiveTheCleanAnswer) {
  std::vector<std::pair<std::string, Tampering>> plans;
  for (size_t bytes : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{12},
                       grelm::kReadChunkSize - 1, grelm::kReadChunkSize,
                       grelm::kReadChunkSize + 1}) {
    plans.emplace_back("reads of at most " + std::to_string(bytes), reads_of_at_most(bytes));
  }
  plans.emplace_back("random reads up to 100", reads_of_at_most(100, true));
  plans.emplace_back("random reads up to 2 chunks",
                     reads_of_at_most(2 * grelm::kReadChunkSize, true));
  Tampering eintr;
  eintr.eintr_first = true;
  plans.emplace_back("EINTR before every read", eintr);
  Tampering eintr_short = reads_of_at_most(7);
  eintr_short.eintr_first = true;
  plans.emplace_back("EINTR before every read of at most 7", eintr_short);
  for (off_t size : {off_t{1}, off_t{6}, off_t{9000}}) {
    Tampering grew = reads_of_at_most(5000);
    grew.reported_size = size;
    plans.emplace_back("fstat() reporting " + std::to_string(size) + " bytes, reads of at most 5000",
                       grew);
  }
  // A full read that ends at the size fstat() gave does not end a file
  // that has grown since; nor is the buffer sized after that size, which
  // a file truncated since (or a sparse one) can make huge.
  for (off_t size : {off_t(grelm::kReadChunkSize), off_t{1} << 40}) {
    Tampering grew;
    grew.reported_size = size;
    plans.emplace_back("fstat() reporting " + std::to_string(size) + " bytes", grew);
  }
  // With no size known, only a read that returns 0 ends the file, whatever
  // errno it leaves behind.
  for (size_t bytes : {size_t{1}, size_t{SIZE_MAX}}) {
    Tampering unknown = reads_of_at_most(bytes);
    unknown.reported_size = 0;
    unknown.eintr_at_end = true;
    plans.emplace_back("fstat() reporting no size, errno EINTR at the end, reads of at most " +
                           std::to_string(bytes),
                       unknown);
  }

  for (const Row& row : rows()) {
    std::string want = encode(model_groups(row.file, row.user));
    for (const auto& [name, plan] : plans) {
      SCOPED_TRACE(name + "; user " + row.user + ", file " +
                   escaped(row.file.substr(0, 40)) + " (" + std::to_string(row.file.size()) +
                   " bytes)");
      EXPECT_EQ(lookup_with(row.file, row.user, plan).answer, want);
    }
  }
}

// An error at any read gives the clean answer (the error came after the
// end was seen) or none; never another list.
TEST(LookupReadFaults, EioAtAnyReadGivesNoneOrTheCleanAnswer) {
  for (const Row& row : rows()) {
    std::string want = encode(model_groups(row.file, row.user));
    for (size_t bytes : {size_t{12}, size_t{4096}, SIZE_MAX}) {
      if (bytes == 12 && row.file.size() > 1000) continue;  // 4096 makes enough reads there
      Tampering plan = reads_of_at_most(bytes);
      size_t calls = lookup_with(row.file, row.user, plan).calls;
      for (size_t at = 1; at <= calls + 1; ++at) {
        SCOPED_TRACE("EIO at read " + std::to_string(at) + " of " + std::to_string(calls) +
                     ", reads of at most " + std::to_string(bytes) + "; user " + row.user +
                     ", file " + escaped(row.file.substr(0, 40)));
        plan.eio_at = at;
        std::string got = lookup_with(row.file, row.user, plan).answer;
        EXPECT_TRUE(got == "N" || got == want) << got;
        if (at <= calls) {
          EXPECT_EQ(got, "N");
        }
      }
    }
  }
}

// A file system, or a storm of signals, that interrupts every read: the
// lookup retries a few times and then gives none, rather than spinning.
TEST(LookupReadFaults, AReadInterruptedEveryTimeGivesNone) {
  Tampering plan;
  plan.eintr_always = true;
  EXPECT_EQ(lookup_with(big_file(), "alice", plan).answer, "N");
  EXPECT_EQ(lookup_with("g:alice\n", "alice", plan).answer, "N");
}

// The name of a line longer than the chunk is read again once the line
// lists the user; a file emptied by then has no name to give, and the
// answer is none, never one without that group, and soon.
TEST(LookupReadFaults, ANameThatCannotBeReadAgainGivesNone) {
  std::string name(2 * grelm::kReadChunkSize, 'n');
  std::string file = "g:alice\n" + name + ":alice\n";
  EXPECT_EQ(lookup_with(file, "alice", Tampering()).answer, encode(Groups{{"g", name}}));
  // Emptied after the read that brings the long line's end.
  Tampering plan;
  plan.truncate_after = 4;
  EXPECT_EQ(lookup_with(file, "alice", plan).answer, "N");
  // The command reads the file whole in one walk, sees it emptied by the
  // walk's end and reads it again: it answers for the file as it now is.
  auto command_says = [](const std::string& user) {
    char* text = nullptr;
    size_t size = 0;
    FILE* said = open_memstream(&text, &size);
    grelm_tool::groups_command(kGroupFilePath, {user}, false, said, said);
    fclose(said);
    std::string printed(text, size);
    free(text);
    return printed;
  };
  EXPECT_EQ(lookup_with(file, "alice", plan, command_says).answer, "alice: (none): not listed\n");
}

// Versions of one size, so that a rewrite in place leaves no tail. Each
// of the three chunks of version k opens with the line vKpartC:alice, so
// the answer tells which version each chunk came from.
std::string version(int k) {
  std::string file;
  for (int part = 0; part < 3; ++part) {
    std::string head = "v" + std::to_string(k) + "part" + std::to_string(part) + ":alice\n";
    file += head + "pad:" + std::string(grelm::kReadChunkSize - head.size() - 5, 'b') + "\n";
  }
  return file;
}

std::string answer_of(int k) {
  std::string names = "v" + std::to_string(k) + "part";
  return encode(Groups{{names + "0", names + "1", names + "2"}});
}

// A file that changed while it was read is read again, from the start,
// twice more at most: the answer is that of the version read last, whole.
TEST(LookupReadFaults, AFileThatChangedWhileReadIsReadAgain) {
  using Moved = Tampering::Moved;
  struct Plan {
    std::string name;
    size_t changing_readings;
    bool by_rename;
    Moved moved;
    std::string answer;
    size_t readings;
  };
  const std::vector<Plan> plans = {
      {"no change", 0, false, Moved::kSize, answer_of(0), 1},
      {"changed once, size", 1, false, Moved::kSize, answer_of(1), 2},
      {"changed once, mtime's second", 1, false, Moved::kMtimeSec, answer_of(1), 2},
      {"changed once, mtime's nanosecond", 1, false, Moved::kMtimeNsec, answer_of(1), 2},
      {"changed once, ctime's nanosecond", 1, false, Moved::kCtimeNsec, answer_of(1), 2},
      {"changed twice", 2, false, Moved::kMtimeNsec, answer_of(2), 3},
      {"changed every time", SIZE_MAX, false, Moved::kCtimeNsec, "N", 3},
      {"fstat() failing at the end", 1, false, Moved::kFails, "N", 1},
      // Read again through the path, not the descriptor, which still
      // holds the file the rename replaced.
      {"replaced by rename, changed once", 1, true, Moved::kMtimeNsec, answer_of(1), 2},
      // Replaced under the reader, the old file loses its name: its ctime
      // moves with its link count, but what was read of it is whole.
      {"replaced by rename, fstat() as it is", 1, true, Moved::kTruth, answer_of(0), 1},
      // So is a replaced file whose link count is back where it was, as
      // after a backup link and the rename: the path names another file.
      {"replaced by rename, its ctime alone moved", 1, true, Moved::kCtimeNsec, answer_of(0), 1},
  };
  for (size_t bytes : {grelm::kReadChunkSize, size_t{5000}}) {
    for (const Plan& p : plans) {
      SCOPED_TRACE(p.name + ", reads of at most " + std::to_string(bytes));
      Tampering plan = reads_of_at_most(bytes);
      plan.versions = {version(0), version(1), version(2), version(3)};
      plan.changing_readings = p.changing_readings;
      plan.by_rename = p.by_rename;
      plan.moved = p.moved;
      Outcome out = lookup_with(version(0), "alice", plan);
      EXPECT_EQ(out.answer, p.answer);
      // Every reading reads one file's size.
      EXPECT_EQ(out.bytes, p.readings * version(0).size());
    }
  }
}

std::string failed(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Takes from this process the capabilities that let root read any file,
// so that a file's mode holds for it as for anyone.
std::string drop_file_overrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return failed("capget");
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0 ? "" : failed("capset");
}

std::string errno_name(int error) {
  const char* name = error == 0 ? "0" : strerrorname_np(error);
  return name ? name : std::to_string(error);
}

// A value no lookup gives, so that a lookup that leaves errno alone shows.
constexpr int kUntouched = EBADMSG;

struct NullCause {
  std::string name;
  std::string file;  // written first, as the group file
  const char* user;
  // Where set, then done to the path; returns "" or what failed.
  std::function<std::string()> put;
  Tampering plan = Tampering();
  std::string answer = "N";  // encode() of the answer
  // errno_name() of errno after a NULL answer; a list leaves it unspecified.
  std::string error = "";
};

const std::vector<NullCause>& null_causes() {
  static const std::vector<NullCause> rows = [] {
    Tampering eio;
    eio.eio_at = 1;
    Tampering no_memory;
    no_memory.no_memory = true;
    Tampering changing;
    changing.versions = {version(0), version(1)};
    changing.changing_readings = SIZE_MAX;
    changing.moved = Tampering::Moved::kMtimeNsec;
    auto path_is = [](const char* what, bool made) {
      return made ? std::string() : failed(what);
    };
    auto removed = [] { return unlink(kGroupFilePath) == 0; };
    return std::vector<NullCause>{
        {"listed", "g:bob\nh:alice\n", "alice", {}, {}, encode(Groups{{"h"}})},
        {"listed nowhere", "g:bob\nh:carol,alice2\n", "alice", {}, {}, "N", "0"},
        {"the empty name, beside a stray comma", "g:a,,b\n", "", {}, {}, "N", "0"},
        {"a NULL user", "g:a\n", nullptr, {}, {}, "N", "EINVAL"},
        {"missing", "g:alice\n", "alice",
         [=] { return path_is("unlink", removed()); }, {}, "N", "ENOENT"},
        {"unreadable", "g:alice\n", "alice",
         [=] {
           if (chmod(kGroupFilePath, 0) != 0) return failed("chmod");
           return drop_file_overrides();
         },
         {}, "N", "EACCES"},
        {"a symbolic link to itself", "g:alice\n", "alice",
         [=] { return path_is("symlink", removed() && symlink("group_auth", kGroupFilePath) == 0); },
         {}, "N", "ELOOP"},
        {"a directory", "g:alice\n", "alice",
         [=] { return path_is("mkdir", removed() && mkdir(kGroupFilePath, 0755) == 0); }, {}, "N",
         "EISDIR"},
        {"a FIFO", "g:alice\n", "alice",
         [=] { return path_is("mkfifo", removed() && mkfifo(kGroupFilePath, 0644) == 0); }, {},
         "N", "EINVAL"},
        {"a device", "g:alice\n", "alice",
         [=] { return path_is("symlink", removed() && symlink("/dev/null", kGroupFilePath) == 0); },
         {}, "N", "EINVAL"},
        {"EIO at the first read", "g:alice\n", "alice", {}, eio, "N", "EIO"},
        // The read buffer of a file larger than the stack's cannot be had.
        {"no memory for the buffer", big_file(), "nobody", {}, no_memory, "N", "ENOMEM"},
        {"no memory for a group name", "g:alice\n", "alice", {}, no_memory, "N", "ENOMEM"},
        {"changed at every reading", version(0), "alice", {}, changing, "N", "ESTALE"},
        {"five lines", "g1:a\ng2:a\ng3:a\ng4:a\ng5:a\n", "a", {}, {}, "N", "ERANGE"},
    };
  }();
  return rows;
}

// On a NULL answer errno says why: 0 only where the whole file was read
// and lists the user nowhere.
TEST(LookupReadFaults, ANullAnswerSaysWhyInErrno) {
  for (const NullCause& row : null_causes()) {
    SCOPED_TRACE(row.name);
    SandboxRun run = run_sandboxed([&] {
      if (!write_group_file(row.file)) return failed("writing the file");
      struct stat st;
      if (stat(kGroupFilePath, &st) != 0) return failed("stat");
      tampering = row.plan;
      tampering.device = st.st_dev;
      tampering.inode = st.st_ino;
      std::string failure = row.put ? row.put() : "";
      if (!failure.empty()) return failure;
      tampering.armed = true;
      alarm(60);
      errno = kUntouched;
      char** groups = grelm_entry_get_groups(row.user);
      int error = errno;
      alarm(0);
      tampering.armed = false;
      Groups answer;
      if (groups != nullptr) answer = std::vector<std::string>(groups, groups + g_strv_length(groups));
      grelm_entry_free_groups(groups);
      return encode(answer) + (groups == nullptr ? " " + errno_name(error) : "");
    });
    GRELM_REQUIRE_SANDBOX(run);
    EXPECT_EQ(run.output, row.answer + (row.error.empty() ? "" : " " + row.error));
  }
}

// The project's editor keeps the old file as a backup, a second link made
// before the rename that replaces it, and leaves it with one link again:
// an edit during each reading, back to back, still leaves the first
// reading whole, and a user whom every version lists is never without an
// answer.
TEST(LookupReadFaults, EditsWithABackupDuringEveryReadingLeaveItWhole) {
  for (size_t bytes : {grelm::kReadChunkSize, size_t{5000}}) {
    SCOPED_TRACE("reads of at most " + std::to_string(bytes));
    Tampering plan = reads_of_at_most(bytes);
    plan.versions = {version(0)};
    plan.changing_readings = SIZE_MAX;
    plan.by_editor = true;
    // And the edit ran: the backup is the file as read.
    auto with_backup = [](const std::string& user) {
      std::string answer = library_answer(user);
      tampering.armed = false;
      bool kept = file_bytes(std::string(kGroupFilePath) + "-") == version(0);
      return answer + (kept ? "" : ", no backup");
    };
    Outcome out = lookup_with(version(0), "alice", plan, with_backup);
    EXPECT_EQ(out.answer, answer_of(0));
    EXPECT_EQ(out.bytes, version(0).size());
  }
}

// Descriptors of this process open on `path`.
int descriptors_on(const char* path) {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    count += strcmp(target, path) == 0;
  }
  return count;
}

std::string output_of_program(const char* program, const char* arg) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execl(program, program, "-l", arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

// The lookup in the other thread holds the group file open, its first
// read held back, for as long as the test likes. A program started
// meanwhile must not inherit that descriptor.
TEST(GroupLookupDescriptors, ProgramsStartedDuringALookupDoNotInheritTheFile) {
  SandboxRun run = run_sandboxed([] {
    int release[2];
    if (!write_group_file("g:a\n") || pipe2(release, O_CLOEXEC) != 0) {
      return std::string("setup failed");
    }
    struct stat st;
    if (stat(kGroupFilePath, &st) != 0) return std::string("stat failed");
    tampering = Tampering();
    tampering.device = st.st_dev;
    tampering.inode = st.st_ino;
    tampering.release = release[0];
    tampering.armed = true;
    Groups answer;
    std::thread reader([&] { answer = lookup("a"); });
    int held = 0;
    for (int i = 0; i < 5000 && held == 0; ++i) {
      held = descriptors_on(kGroupFilePath);
      if (held == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string listing = output_of_program("/bin/ls", "/proc/self/fd");
    (void)!write(release[1], "", 1);
    reader.join();
    tampering.armed = false;
    bool inherited = listing.find(kGroupFilePath) != std::string::npos;
    return "held " + std::to_string(held) + ", inherited " + std::to_string(inherited) +
           ", listing " + std::to_string(!listing.empty()) + ", answer " + describe(answer);
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "held 1, inherited 0, listing 1, answer [\"g\"]");
}

// What `grelm-entry groups` prints.
std::string groups_output(const std::string& user) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  grelm_tool::groups_command(nullptr, {user}, false, out, stderr);
  fclose(out);
  std::string printed(text, size);
  free(text);
  return printed;
}

TEST(LookupReadFaults, TheCommandSaysTheFileChangedWhileItWasRead) {
  Tampering plan;
  plan.versions = {version(0), version(1)};
  plan.changing_readings = SIZE_MAX;
  plan.moved = Tampering::Moved::kMtimeNsec;
  EXPECT_EQ(lookup_with(version(0), "alice", plan, groups_output).answer,
            "alice: (none): the file changed while it was read\n");
}

// What `grelm-entry members` prints for the groups named in `groups`,
// separated by commas, on both streams.
std::string members_output(const std::string& groups) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  grelm_tool::members_command(kGroupFilePath, grelm_model::split(groups, ','), false, out, out);
  fclose(out);
  std::string printed(text, size);
  free(text);
  return printed;
}

// However many groups, members and hints, the file is read twice: once
// for the groups' lines, once for the lines that list their members.
TEST(LookupReadFaults, MembersReadsTheFileTwiceWhateverItIsAsked) {
  std::string file = big_file() + "\ng1:u\ng2:u\ng3:u\ng4:u\ng5:u,v, w\nops700:x\r\n";
  Outcome out = lookup_with(file, "g5,ops700,nosuch,g1", Tampering(), members_output);
  EXPECT_EQ(out.bytes, 2 * file.size());
  EXPECT_EQ(out.answer.substr(0, out.answer.find('\n')), "g5: v") << out.answer;
  EXPECT_NE(out.answer.find("ops700: dave alice\n"), std::string::npos) << out.answer;
  EXPECT_NE(out.answer.find("no group \"nosuch\""), std::string::npos) << out.answer;
}

// However many users, answers, reasons and hints, the file is read once.
TEST(LookupReadFaults, GroupsReadsTheFileOnceForManyUsers) {
  std::string file = big_file() + "\ng1:u\ng2:u\ng3:u\ng4:u\ng5:u,v, w\nops700:x\r\n";
  auto groups_of = [](const std::string& users) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    grelm_tool::groups_command(kGroupFilePath, grelm_model::split(users, ','), false, out, out);
    fclose(out);
    std::string printed(text, size);
    free(text);
    return printed;
  };
  Outcome out = lookup_with(file, "u,v,w,x,alice,nobody", Tampering(), groups_of);
  EXPECT_EQ(out.bytes, file.size());
  EXPECT_NE(out.answer.find("u: (none): listed by 5 lines"), std::string::npos) << out.answer;
  EXPECT_NE(out.answer.find("v: g5\n"), std::string::npos) << out.answer;
  EXPECT_NE(out.answer.find("member \" w\" is not \"w\""), std::string::npos) << out.answer;
  EXPECT_NE(out.answer.find("nobody: (none): not listed\n"), std::string::npos) << out.answer;
}

}  // namespace
}  // namespace grelm_test
