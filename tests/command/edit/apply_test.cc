// SPDX-License-Identifier: Apache-2.0
// `grelm-entry assign` and `apply`: several edits as one, under one lock;
// a refused operation refuses the whole plan, nothing written and no
// backup made; a plan that is not a plan is exit 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

struct RunCase {
  std::string before;
  std::vector<std::string> words;  // "%" is the file's path
  std::string plan;                // apply's --plan, where not empty
  int status;
  std::string after;                 // "" for the bytes of `before`
  std::vector<std::string> said;     // each must be in the output or the errors
};

// Runs a case in a fresh directory; the file, its backup (or none) and
// what was said.
void check(const RunCase& c) {
  TempDir dir;
  std::string path = dir / "group";
  ASSERT_TRUE(put_file(path, c.before));
  std::vector<std::string> words;
  for (const std::string& w : c.words) words.push_back(w == "%" ? path : w);
  words.insert(words.begin() + 1, {"--file", path});
  if (!c.plan.empty()) {
    ASSERT_TRUE(put_file(dir / "plan.json", c.plan));
    words.insert(words.begin() + 1, {"--plan", dir / "plan.json"});
  }
  CliRun run = run_cli(words);
  std::string shown = "case " + words[0] + " " + c.plan + "\n" + run.out + run.err;
  EXPECT_EQ(run.status, c.status) << shown;
  bool writes = c.status == 0 && !c.after.empty();
  EXPECT_EQ(file_bytes(path), writes ? c.after : c.before) << shown;
  // One backup, of the file as it was, where it was written; else none.
  EXPECT_EQ(listing(dir.path()), std::string(writes ? "group group-" : "group") +
                                     (c.plan.empty() ? "" : " plan.json"))
      << shown;
  if (writes) {
    EXPECT_EQ(file_bytes(path + "-"), c.before);
  }
  for (const std::string& part : c.said) {
    EXPECT_NE((run.out + run.err).find(part), std::string::npos) << part << "\n" << shown;
  }
}

const char kFile[] = "admins:alice,bob\nweb:bob,carol\nops:dave\n";
const char kFourLines[] = "a:u\nb:u\nc:u\nd:u\ne:x\n";

const RunCase kAssignCases[] = {
    // Added where missing, taken off the rest, the group it has kept.
    {kFile, {"assign", "bob", "ops", "web"}, "", 0,
     "admins:alice\nweb:bob,carol\nops:dave,bob\n",
     {":1: removed \"bob\" from \"admins\"", ":3: added \"bob\" to \"ops\"",
      "nothing to change: \"bob\" is already in \"web\""}},
    // No GROUP: off every line, a line left empty goes.
    {"admins:alice,bob\nweb:bob\n", {"assign", "bob"}, "", 0, "admins:alice\n", {}},
    // Already so: nothing written, no backup.
    {kFile, {"assign", "carol", "web"}, "", 0, "", {"nothing to change"}},
    // Taken off first, so that moving a user on four lines is no fifth.
    {kFourLines, {"assign", "u", "a", "b", "c", "e"}, "", 0, "a:u\nb:u\nc:u\ne:x,u\n", {}},
    // The refusals of add and remove, nothing written.
    {kFile, {"assign", "bob", "web", "nope"}, "", 1, "", {"no group \"nope\""}},
    {kFile, {"assign", "bob", "we:b"}, "", 1, "", {"refused"}},
    {kFile, {"assign", "b,ob", "web"}, "", 1, "", {"refused"}},
    {kFourLines, {"assign", "u", "a", "b", "c", "d", "e"}, "", 1, "", {"refused"}},
    {"a:u\nb:u\nc:u\nd:u\ne:u\nf:x\n", {"assign", "u", "f"}, "", 1, "", {"refused"}},
};

TEST(GrelmEntryAssign, PutsTheUserInExactlyTheseGroups) {
  for (const RunCase& c : kAssignCases) check(c);
}

const RunCase kApplyCases[] = {
    // Each operation over the file as those before it leave it.
    {kFile, {"apply"},
     R"({"operations":[{"op":"add","group":"admins","users":["carol"]},
        {"op":"rename","group":"web","new_name":"www"},
        {"op":"assign","user":"dave","groups":["www"]},
        {"op":"set","group":"new","users":["erin"],"create":true},
        {"op":"remove","all":true,"users":["alice"]}]})",
     0, "admins:bob,carol\nwww:bob,carol,dave\nnew:erin\n", {}},
    {kFile, {"apply"}, R"({"operations":[{"op":"delete","group":"ops"}]})", 0,
     "admins:alice,bob\nweb:bob,carol\n", {}},
    // Edits that undo each other: nothing to write.
    {kFile, {"apply"},
     R"({"operations":[{"op":"add","group":"ops","users":["erin"]},
        {"op":"remove","group":"ops","users":["erin"]}]})",
     0, "", {}},
    // A refusal in any operation refuses the plan, each named by index.
    {kFile, {"apply"},
     R"({"operations":[{"op":"add","group":"admins","users":["carol"]},
        {"op":"delete","group":"nope"}]})",
     1, "", {"operation 1: no group \"nope\""}},
    {kFile, {"apply"},
     R"({"operations":[{"op":"add","group":"a:b","users":["x"]},
        {"op":"add","group":"ops","users":["erin"]},
        {"op":"add","group":"ops","users":["x,y"]}]})",
     1, "", {"operation 0: refused", "operation 2: refused"}},
    // Refused by what an earlier operation made.
    {kFile, {"apply"},
     R"({"operations":[{"op":"delete","group":"ops"},{"op":"add","group":"ops","users":["x"]}]})",
     1, "", {"operation 1: no group \"ops\""}},
    {kFourLines, {"apply"},
     R"({"operations":[{"op":"delete","group":"e"},
        {"op":"add","group":"f","users":["u"],"create":true}]})",
     1, "", {"operation 1: refused"}},
    {kFile, {"apply"},
     R"({"operations":[{"op":"rename","group":"web","new_name":"ops"}]})", 1, "",
     {"operation 0: refused"}},
    // --dry-run writes nothing; with --exit-code its status says it would.
    {kFile, {"apply", "--dry-run", "--exit-code"},
     R"({"operations":[{"op":"delete","group":"ops"}]})", 4, "", {"-ops:dave"}},
    // --json: the refusal's object names its operation.
    {kFile, {"apply", "--json"},
     R"({"operations":[{"op":"add","group":"ops","users":["x"]},{"op":"delete","group":"no"}]})",
     1, "", {R"("code":"no-group")", R"("operation":1)"}},
};

TEST(GrelmEntryApply, MakesThePlanWholeOrNotAtAll) {
  for (const RunCase& c : kApplyCases) check(c);
}

std::string many_operations(size_t count) {
  std::string plan = R"({"operations":[)";
  for (size_t i = 0; i < count; ++i) {
    plan += std::string(i ? "," : "") + R"({"op":"add","group":"ops","users":["x"]})";
  }
  return plan + "]}";
}

// Exit 2, nothing written, with the reason.
const RunCase kPlanErrorCases[] = {
    {kFile, {"apply"}, R"({"operations":[{"op":"add",}]})", 2, "", {"near byte 26"}},
    {kFile, {"apply"}, "{\"operations\":\n [x]}", 2, "", {"near byte 17"}},
    {kFile, {"apply"}, R"(["add"])", 2, "", {"one key, \"operations\""}},
    {kFile, {"apply"}, R"({"operations":[],"more":1})", 2, "", {"one key"}},
    {kFile, {"apply"}, R"({"operations":[]})", 2, "", {"no operation"}},
    {kFile, {"apply"}, R"({"operations":[{"op":"add","grup":"ops","users":["x"]}]})", 2, "",
     {"operation 0: refused plan: no key \"grup\""}},
    {kFile, {"apply"}, R"({"operations":[{"op":"ad","group":"ops"}]})", 2, "",
     {"no operation \"ad\""}},
    {kFile, {"apply"}, R"({"operations":[{"group":"ops"}]})", 2, "", {"no \"op\""}},
    {kFile, {"apply"}, R"({"operations":[{"op":"delete","group":"ops","users":["x"]}]})", 2,
     "", {"delete takes no \"users\""}},
    {kFile, {"apply"}, R"({"operations":[{"op":"add","group":"ops"}]})", 2, "",
     {"add needs \"users\""}},
    {kFile, {"apply"}, R"({"operations":[{"op":"remove","users":["x"]}]})", 2, "",
     {"\"all\": true"}},
    {kFile, {"apply"}, R"({"operations":[{"op":"add","group":"ops","users":"x"}]})", 2, "",
     {"not a list of strings"}},
    {kFile, {"apply"}, R"({"operations":[{"op":"add","group":1,"users":["x"]}]})", 2, "",
     {"not a string"}},
    {kFile, {"apply"}, R"({"operations":[{"op":"add","group":"ops","create":"yes","users":["x"]}]})",
     2, "", {"not true or false"}},
    // json-glib would end the name at the NUL: "ops\u0000x" is not "ops".
    {kFile, {"apply"}, R"({"operations":[{"op":"delete","group":"ops\u0000x"}]})", 2, "",
     {"\\u0000"}},
    {kFile, {"apply"}, many_operations(1001), 2, "", {"more than 1000 operations"}},
    {kFile, {"apply"}, std::string(1 << 20, ' ') + "{}", 2, "", {"longer than"}},
};

TEST(GrelmEntryApply, RefusesWhatIsNotAPlan) {
  for (const RunCase& c : kPlanErrorCases) check(c);
}

TEST(GrelmEntryApply, ReadsThePlanFromStandardInput) {
  TempDir dir;
  ASSERT_TRUE(put_file(dir / "group", kFile));
  std::string command;
  for (const std::string& w : program_words({"apply", "--file", dir / "group"})) {
    command += "'" + w + "' ";
  }
  int status = -1;
  shell_output(R"(echo '{"operations":[{"op":"delete","group":"ops"}]}' | )" + command,
               &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(file_bytes(dir / "group"), "admins:alice,bob\nweb:bob,carol\n");
}

}  // namespace
}  // namespace grelm_test
