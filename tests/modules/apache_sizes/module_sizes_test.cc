// SPDX-License-Identifier: Apache-2.0
// The Apache module's buffers at their exact sizes: the groups variable
// (escaped bytes only, a one-byte group, a join of two) and the map of
// the configuration lines that hold a NUL byte at the edges where it
// grows and where it closes. Under AddressSanitizer every piece that the
// module takes from a pool is its own allocation (apache_exact_pool.h), so
// a byte written past one fails the test; without it the values are
// still checked.
#include <apr_general.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module_sizes.h"

namespace grelm_test {
namespace {

class ApacheModuleSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apr_initialize(), APR_SUCCESS);
    ASSERT_EQ(apr_pool_create(&pool_, nullptr), APR_SUCCESS);
  }
  void TearDown() override {
    apr_pool_destroy(pool_);
    apr_terminate();
  }
  apr_pool_t* pool_ = nullptr;
};

TEST_F(ApacheModuleSizes, TheGroupsVariable) {
  struct Case {
    std::vector<std::string> groups;
    std::string value;
  } cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b"}, "a:b"},
      {{"\x01\x1f\x7f\x80\xff%"}, "%01%1F%7F%80%FF%25"},
      {{"%", "\xff"}, "%25:%FF"},
      {{"web staff", "~!"}, "web staff:~!"},
  };
  for (const Case& c : cases) {
    std::vector<char*> groups;
    for (const std::string& g : c.groups) groups.push_back(const_cast<char*>(g.c_str()));
    groups.push_back(nullptr);
    EXPECT_EQ(grelm_test_escaped_groups(pool_, groups.data()), c.value);
  }
}

TEST_F(ApacheModuleSizes, TheMapOfLinesThatHoldANul) {
  // The map starts with room for 256 lines and doubles.
  auto lines = [](int count) { return std::string(static_cast<size_t>(count), '\n'); };
  struct Case {
    const char* what;
    std::string text;
    int last;              // the last line's number
    std::vector<int> nul;  // the lines whose directive holds one
  } cases[] = {
      {"an empty file", "", 1, {}},
      {"a NUL on the only line, no line feed", std::string("a\0b", 3), 1, {1}},
      {"the last line the first room holds, no line feed", lines(254) + std::string("\0", 1), 255,
       {255}},
      {"one line more, no line feed", lines(255) + std::string("\0", 1), 256, {256}},
      {"a NUL on the 256th line, ended", lines(255) + std::string("\0\n", 2), 257, {256}},
      {"a NUL on the 257th line, ended", lines(256) + std::string("\0\n", 2), 258, {257}},
      {"the last line the doubled room holds", lines(511) + std::string("\0", 1), 512, {512}},
      {"a directive continued onto the next line", std::string("a\0\\\nb\nc\n", 8), 4, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[] = "/tmp/grelm-apache-map-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size()));
    close(fd);
    const unsigned char* nul = nullptr;
    int last = grelm_test_nul_lines(pool_, name, &nul);
    unlink(name);
    EXPECT_EQ(last, c.last);
    std::vector<int> found;
    for (int n = 1; n <= last; ++n) {
      if (nul[n]) found.push_back(n);
    }
    EXPECT_EQ(found, c.nul);
  }
}

}  // namespace
}  // namespace grelm_test
