// SPDX-License-Identifier: Apache-2.0
// The library loads, runs and unloads through dlopen(), as plugins and
// language bindings use it; it has no start files, so this is where a
// missing initialiser or finaliser would show.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "grelm_entry.h"
#include "test_streams.h"

namespace grelm_test {
namespace {

template <typename Function>
Function symbol(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

TEST(Dlopen, LoadsRunsAndUnloadsRepeatedly) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_EQ(dlopen(GRELM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded early";
    void* handle = dlopen(GRELM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto get = symbol<decltype(&grelm_entry_get)>(handle, "grelm_entry_get");
    auto free_entry = symbol<decltype(&grelm_entry_free)>(handle, "grelm_entry_free");
    auto get_group = symbol<decltype(&grelm_entry_get_group)>(handle, "grelm_entry_get_group");
    auto free_group = symbol<decltype(&grelm_entry_free_group)>(handle, "grelm_entry_free_group");
    auto get_groups = symbol<decltype(&grelm_entry_get_groups)>(handle, "grelm_entry_get_groups");
    ASSERT_TRUE(get && free_entry && get_group && free_group && get_groups);
    EXPECT_EQ(dlsym(handle, "read_line"), nullptr);  // internals stay hidden

    StreamPtr stream = file_of("a:b:c\ng:x,y\n");
    GrelmEntry* entry = get(stream.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->extra, "c");
    free_entry(entry);
    GrelmEntryGroup* group = get_group(stream.get());
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->members[1], "y");
    free_group(group);
    EXPECT_EQ(get_groups(""), nullptr);

    ASSERT_EQ(dlclose(handle), 0) << dlerror();
    EXPECT_EQ(dlopen(GRELM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  }
}

}  // namespace
}  // namespace grelm_test
