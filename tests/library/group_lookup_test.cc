// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "group_file_sandbox.h"
#include "grelm_entry.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;
const Groups kNone = std::nullopt;

struct LookupCase {
  std::string file;
  const char* user;
  Groups expected;
};

// Names of 17, 18 and 100 bytes, which the search compares eight bytes at
// a time and then the rest one by one, with `kLongLine` after them so that
// the vector filters, not the plain search, take the line.
const std::string k17 = "abcdefghijklmnopq", k18 = k17 + "r";
const std::string k100 = std::string(90, 'n') + "0123456789";
const std::string kLongLine = "," + std::string(300, 'p') + "\n";
std::string differs_at(std::string name, size_t at) {
  name[at] = '_';
  return name;
}

const LookupCase kLookupCases[] = {
    {"", "a", kNone},
    {"g1:a\ng2:b,a\ng3:a\ng4:c,a\n", "a", Names{"g1", "g2", "g3", "g4"}},
    {"g1:a\ng2:b,a\ng3:a\ng4:c,a\ng5:a\n", "a", kNone},
    {"g1:a\ng2:b,a\ng3:a\ng4:c,a\ng5:a\n", "b", Names{"g2"}},
    {"g1:a\ng1:a\n", "a", Names{"g1", "g1"}},
    {"g1:a,a\n", "a", Names{"g1"}},
    {"g:a:b,c\n", "a:b", Names{"g"}},
    {"g:a:b,c\n", "a", kNone},
    {"g:a:b,c\n", "b", kNone},
    {"g:a:b,c\n", "c", Names{"g"}},
    {"g:\ng2:a\n", "a", Names{"g2"}},
    {":a\n", "a", Names{""}},
    {"a:b\n", "a", kNone},
    {"a:a\n", "a", Names{"a"}},
    {"g:ab,ba,xay,aa\n", "a", kNone},
    {"g:ab,a\n", "a", Names{"g"}},
    {"g:a,b\n", "a,b", kNone},
    {"a\ng\n", "a", kNone},
    {"g1:b\ng2:a", "a", Names{"g2"}},
    {"\n\ng:a\n\n", "a", Names{"g"}},
    {"g: a\n", "a", kNone},
    {"g:A\n", "a", kNone},
    {"g:a\r\nh:a\r\n", "a", kNone},
    {"g:a\r\n", "a\r", Names{"g"}},
    // The empty user name is in no group, whatever stray commas say.
    {"g:a,,b\n", "", kNone},
    {"g:a,\n", "", kNone},
    {"g:,\n", "", kNone},
    {"g:a,,b\n", "b", Names{"g"}},
    // A NUL byte makes its line unreadable, and only that line.
    {"g1:a\0x\ng2:a\n"s, "a", Names{"g2"}},
    {"g1:x\0\ng2:a\n"s, "a", Names{"g2"}},
    {"g\0:a\n"s, "a", kNone},
    // A member opens after the line's first colon, never at it: a comma in
    // the group name does not open one.
    {"g,:b\n", ":b", kNone},
    {"g:x,:b\n", ":b", Names{"g"}},
    // Every byte of a long name counts, the ninth (the first of the second
    // eight) included.
    {"g:" + differs_at(k17, 8) + kLongLine, k17.c_str(), kNone},
    {"g:" + k17 + kLongLine, k17.c_str(), Names{"g"}},
    {"g:" + differs_at(k18, 8) + kLongLine, k18.c_str(), kNone},
    {"g:" + differs_at(k18, 16) + kLongLine, k18.c_str(), kNone},
    {"g:" + k18 + kLongLine, k18.c_str(), Names{"g"}},
    // A byte that differs in its top bit alone differs all the same, and
    // a NUL right after a name of seven bytes is no part of the user's.
    {"g:abcdefg\xe8i" + kLongLine, "abcdefghi", kNone},
    {"g:abcdefg\0"s + kLongLine, "abcdefg", kNone},
    {"g:" + k100 + '\0' + kLongLine, k100.c_str(), kNone},
};

TEST(GroupLookup, AnswersEachCaseFromTheRealPath) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE("file " + escaped(c.file) + ", user " + escaped(c.user));
    SandboxRun run = run_sandboxed([&] {
      if (!write_group_file(c.file)) return std::string("write failed");
      return encode(lookup(c.user));
    });
    GRELM_REQUIRE_SANDBOX(run);
    EXPECT_EQ(describe(decode(run.output)), describe(c.expected));
  }
}

TEST(GroupLookup, FilesThatCannotBeRead) {
  SandboxRun run = run_sandboxed([] {
    std::string out = encode(lookup("a"));  // no file at all
    mkdir(kGroupFilePath, 0755);
    return out + " " + encode(lookup("a"));  // a directory there
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "N N");
}

TEST(GroupLookup, NullUser) {
  SandboxRun run = run_sandboxed([] {
    write_group_file("g:a\n");
    return encode(lookup(nullptr));
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "N");
}

TEST(GroupLookup, SeesAChangeAtTheNextCall) {
  SandboxRun run = run_sandboxed([] {
    write_group_file("old:a\n");
    std::string before = encode(lookup("a"));
    write_group_file("new:b,a\nother:a\n");
    return before + " " + encode(lookup("a"));
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, encode(Names{"old"}) + " " + encode(Names{"new", "other"}));
}

TEST(GroupLookup, MillionLinesWithTheMatchOnTheLast) {
  SandboxRun run = run_sandboxed([] {
    std::string file;
    for (int i = 0; i < 999999; ++i) file += "group" + std::to_string(i) + ":u1,u2,u3\n";
    file += "last:u1,needle";
    write_group_file(file);
    return encode(lookup("needle"));
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, encode(Names{"last"}));
}

// A line far longer than the read buffer, with the user at its very end.
TEST(GroupLookup, LineLongerThanTheBufferWithTheUserAtItsEnd) {
  SandboxRun run = run_sandboxed([] {
    std::string file = "before:needle\nlong:" + std::string(6 << 20, 'x') + ",needle\nafter:needle";
    write_group_file(file);
    return encode(lookup("needle")) + " " + encode(lookup("xneedle"));
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, encode(Names{"before", "long", "after"}) + " N");
}

// Servers look up on threads with small stacks. The lookup runs on a
// 32 KiB stack painted beforehand; what it leaves unpainted is what it used.
struct StackRun {
  std::string answer;
};

void* lookup_on_thread(void* opaque) {
  static_cast<StackRun*>(opaque)->answer = encode(lookup("needle"));
  return nullptr;
}

// A file over the read chunk is read through the heap; a small one, as
// most group files are, through a page on the stack, which the bound for
// it allows.
TEST(GroupLookup, RunsOnASmallThreadStack) {
  const struct {
    const char* name;
    int lines;
    size_t bound;
  } files[] = {{"20,000 lines", 20000, 8 * 1024}, {"20 lines", 20, 12 * 1024}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    SandboxRun run = run_sandboxed([&] {
      std::string file;
      for (int i = 0; i < f.lines; ++i) file += "g" + std::to_string(i) + ":a,b,c\n";
      write_group_file(file + "found:x,needle\n");
      constexpr size_t kStack = 32 * 1024;
      void* stack =
          mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (stack == MAP_FAILED) return std::string("mmap failed");
      memset(stack, 0xa5, kStack);
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstack(&attr, stack, kStack);
      StackRun result;
      pthread_t thread;
      if (pthread_create(&thread, &attr, lookup_on_thread, &result) != 0) {
        return std::string("no thread");
      }
      pthread_join(thread, nullptr);
      pthread_attr_destroy(&attr);
      // Under valgrind a finished thread's stack is out of bounds; it is ours.
      VALGRIND_MAKE_MEM_DEFINED(stack, kStack);
      size_t untouched = 0;
      while (untouched < kStack && static_cast<unsigned char*>(stack)[untouched] == 0xa5) {
        ++untouched;
      }
      munmap(stack, kStack);
      return result.answer + " " + std::to_string(kStack - untouched);
    });
    GRELM_REQUIRE_SANDBOX(run);
    size_t space = run.output.find(' ');
    EXPECT_EQ(run.output.substr(0, space), encode(Names{"found"}));
    size_t used = std::stoul(run.output.substr(space + 1));
    RecordProperty(std::string("stack_bytes_used, ") + f.name, static_cast<int>(used));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The thread's own start-up and the test's encode() count too.
    EXPECT_LE(used, f.bound) << "stack used: " << used << " bytes";
#endif
  }
}

TEST(GroupLookup, FreeAcceptsNull) { grelm_entry_free_groups(nullptr); }

}  // namespace
}  // namespace grelm_test
