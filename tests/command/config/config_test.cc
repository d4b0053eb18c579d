// What configuration management and scripts rely on from the editing
// commands: set's order, a new file's access, check as a validator, the
// audit note, and the one-line answers to a mistyped command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace grelm_test {
namespace {

struct SetOrderCase {
  std::string before;
  std::vector<std::string> users;
  std::string after;
  std::string out;  // "%" for the path
};

// The members kept stay where they stand, removed ones drop out in place,
// new ones follow in the order given.
const SetOrderCase kSetOrderCases[] = {
    {"g:a,b\n", {"b", "a"}, "g:a,b\n", "nothing to change: \"g\" is set to \"a,b\" already\n"},
    {"h:x\ng:c,a,b\n", {"a", "b", "c"}, "h:x\ng:c,a,b\n",
     "nothing to change: \"g\" is set to \"c,a,b\" already\n"},
    {"g:a,b,c\n", {"d", "c", "a"}, "g:a,c,d\n",
     "%:1: set \"g\" to \"a,c,d\": added \"d\"; removed \"b\"\n"},
    {"g:b,a\nh:x\ng:c\n", {"c", "e", "a", "b"}, "g:b,a,c,e\nh:x\n",
     "%:1: set \"g\" to \"b,a,c,e\": added \"e\"\n"
     "%:3: removed line \"g:c\" (\"g\" is set on line 1)\n"},
};

TEST(SetOrder, KeepsTheOrderOfTheMembersItKeeps) {
  for (const SetOrderCase& c : kSetOrderCases) {
    TempFile file(c.before);
    std::vector<std::string> words = {"set", "-f", file.path(), "g"};
    words.insert(words.end(), c.users.begin(), c.users.end());
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 0) << c.before << run.err;
    EXPECT_EQ(file_bytes(file.path()), c.after) << c.before;
    EXPECT_EQ(run.out, with_path(c.out, file.path(), '%')) << c.before;
  }
}

}  // namespace
}  // namespace grelm_test
