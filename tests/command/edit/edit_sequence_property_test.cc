// SPDX-License-Identifier: Apache-2.0
// assign and apply, on generated files, against the library's lookup at
// its real path: after assign the user has exactly the groups named and
// nobody else's answer changes; apply is the same as its operations run
// one by one, or, where one of those would be refused, refused with the
// file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "edit_files.h"
#include "group_file_sandbox.h"
#include "models.h"
#include "text/escape.h"

namespace grelm_test {
namespace {

std::string json_string(const std::string& bytes) {
  std::string out = "\"";
  // Taken as unsigned, since with a signed char a byte of 0x80 or more would be negative and fall
  // into the branch for control characters.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes a JSON array, with a comma before each name but the first: a and b give ["a","b"], and no
// names give [].
std::string json_strings(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + json_string(names[i]);
  return out + "]";
}

// No answer and an empty list of groups both become the empty set, and order and repeats are
// dropped, so two lookups compare equal when they grant the same groups.
std::set<std::string> as_set(const Groups& groups) {
  return groups ? std::set<std::string>(groups->begin(), groups->end()) : std::set<std::string>();
}

// A random file of the pieces that make the lookup's edge cases.
std::string random_file(std::mt19937& random) {
  // The line feed stands here twice, and three more pieces start with one, so 5 of the 16 pieces
  // begin a new line and the files get many short lines.
  const char* pieces[] = {"a", "b", "ab", ":", ",", "\n", "\n", " ", "\r", "g", "h", "u",
                          "\0", "\ng:", "\nh:", "\nu:"};
  std::string file;
  // Between 0 and 89 pieces; with none, the file is empty, which is a case too.
  for (size_t n = random() % 90; n > 0; --n) {
    const char* piece = pieces[random() % std::size(pieces)];
    // As a C string the "\0" piece has no length, so appending it would add nothing; its first
    // byte tells it apart, and one NUL byte is added by hand.
    file += *piece ? std::string(piece) : std::string(1, '\0');
  }
  return file;
}

// The names to draw a group from. A name on several lines comes several times and is drawn more
// often, and a line that starts with a colon gives the empty name. Names with a NUL are left out,
// as a command-line word cannot carry one. "ops" is in no generated file, since no piece has an
// "o", so a missing group is drawn too.
std::vector<std::string> group_names(const std::string& file) {
  std::vector<std::string> groups;
  for (const std::string& line : grelm_model::split(file, '\n')) {
    std::string name = line.substr(0, line.find(':'));
    if (line.find(':') != std::string::npos && !grelm_model::has_nul(name)) groups.push_back(name);
  }
  for (const char* fresh : {"g", "h", "ops"}) groups.push_back(fresh);
  return groups;
}

// The names to draw a user from: each member once, then three more. "new" cannot be in a generated
// file, while "b" and "u" often are. The list is not empty even for an empty file, so the callers
// can take a remainder by its size.
std::vector<std::string> user_names(const std::string& file) {
  std::set<std::string> members = members_of(file);
  std::vector<std::string> names(members.begin(), members.end());
  for (const char* fresh : {"new", "b", "u"}) names.push_back(fresh);
  return names;
}

// Each round writes a random file, notes the lookup's answer for every member, runs assign and
// asks again. The seed is fixed, so a failing round comes back on the next run, and the loop ends
// at the first round that fails.
TEST(GrelmEntryEditSequenceProperty, AssignGivesExactlyTheGroupsNamed) {
  SandboxRun run = run_sandboxed([] {
    std::mt19937 random(51);
    std::string failures;
    bool wrote = false, refused = false;
    for (int f = 0; f < 300 && failures.empty(); ++f) {
      std::string file = random_file(random);
      if (!write_group_file(file)) return std::string("write failed");
      std::vector<std::string> users = user_names(file), groups = group_names(file);
      std::string user = users[random() % users.size()];
      std::vector<std::string> targets;
      // From none to three groups, perhaps the same one twice. With none, the user must end with
      // no group at all.
      for (size_t n = random() % 4; n > 0; --n) targets.push_back(groups[random() % groups.size()]);
      std::set<std::string> everyone = members_of(file);
      everyone.insert(user);
      std::map<std::string, Groups> before;
      // Asked before assign runs, since these answers are what the other users must still get
      // afterwards.
      for (const std::string& u : everyone) before[u] = lookup(u.c_str());
      std::vector<std::string> words = {"assign", "--", user};
      words.insert(words.end(), targets.begin(), targets.end());
      CliRun assign = run_cli(words);
      std::string now = file_bytes(kGroupFilePath);
      std::string what = "file " + grelm_tool::escaped(file) + ", assign " +
                         grelm_tool::escaped(user);
      for (const std::string& t : targets) what += " " + grelm_tool::escaped(t);
      what += ": ";
      // A refusal is a valid outcome for a random file, but then the bytes must be the old ones,
      // and there is no new answer to check.
      if (assign.status == 1) {
        refused = true;
        if (now != file) failures += what + "refused, but the file changed\n";
        continue;
      }
      if (assign.status != 0) {
        failures += what + "exit " + std::to_string(assign.status) + ": " + assign.err;
        continue;
      }
      wrote = wrote || now != file;
      std::set<std::string> wanted(targets.begin(), targets.end());
      if (as_set(lookup(user.c_str())) != wanted) {
        failures += what + "the user has " + describe(lookup(user.c_str())) + "\n";
      }
      for (const std::string& u : everyone) {
        if (u == user) continue;
        if (as_set(lookup(u.c_str())) != as_set(before[u])) {
          failures += what + "user " + grelm_tool::escaped(u) + " changed: " +
                      describe(before[u]) + " to " + describe(lookup(u.c_str())) + "\n";
        }
      }
    }
    // Without this the test could pass with every case refused, or with none, and one half of the
    // checks would not have run.
    if (!wrote || !refused) failures += "the generated cases never wrote, or never refused\n";
    return failures;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "");
}

// One random operation, as a plan's object and as the command's words.
struct RandomOperation {
  // The two forms are built from the same draws, so they ask for the same thing. The command's
  // name is the first word, which lets the caller put --file right after it.
  std::string json;
  std::vector<std::string> words;
};

// Picks one of six operations over names from the file given. The add, remove and delete here do
// not ask to create a group, so drawing one that has no line gives a refusal.
RandomOperation random_operation(std::mt19937& random, const std::string& file) {
  std::vector<std::string> users = user_names(file), groups = group_names(file);
  std::string group = groups[random() % groups.size()];
  std::vector<std::string> some;
  for (size_t n = 1 + random() % 2; n > 0; --n) some.push_back(users[random() % users.size()]);
  switch (random() % 6) {
    case 0:
      return {R"({"op":"add","group":)" + json_string(group) + R"(,"users":)" +
                  json_strings(some) + "}",
              [&] {
                // The words are made by a lambda called on the spot, since a braced list cannot
                // take in the names of `some`.
                std::vector<std::string> w = {"add", "--", group};
                w.insert(w.end(), some.begin(), some.end());
                return w;
              }()};
    case 1:
      return {R"({"op":"remove","group":)" + json_string(group) + R"(,"users":)" +
                  json_strings(some) + "}",
              [&] {
                std::vector<std::string> w = {"remove", "--", group};
                w.insert(w.end(), some.begin(), some.end());
                return w;
              }()};
    case 2:
      return {R"({"op":"set","group":)" + json_string(group) + R"(,"create":true,"users":)" +
                  json_strings(some) + "}",
              [&] {
                std::vector<std::string> w = {"set", "--create", "--", group};
                w.insert(w.end(), some.begin(), some.end());
                return w;
              }()};
    case 3:
      return {R"({"op":"delete","group":)" + json_string(group) + "}", {"delete", "--", group}};
    case 4: {
      // This may be the same name as `group`, or one that has lines already; merging keeps the
      // second from being refused for that alone.
      std::string to = groups[random() % groups.size()];
      return {R"({"op":"rename","merge":true,"group":)" + json_string(group) +
                  R"(,"new_name":)" + json_string(to) + "}",
              {"rename", "--merge", "--", group, to}};
    }
    default:
      return {R"({"op":"remove","all":true,"users":)" + json_strings(some) + "}",
              [&] {
                std::vector<std::string> w = {"remove", "--all", "--"};
                w.insert(w.end(), some.begin(), some.end());
                return w;
              }()};
  }
}

TEST(GrelmEntryEditSequenceProperty, ApplyIsItsOperationsOneByOne) {
  SandboxRun run = run_sandboxed([] {
    std::mt19937 random(48);
    std::string failures;
    bool wrote = false, refused = false;
    for (int f = 0; f < 200 && failures.empty(); ++f) {
      std::string file = random_file(random);
      if (!write_group_file(file)) return std::string("write failed");
      // The operations run one by one on a copy, each over what the one
      // before left: what apply must make of them all.
      TempDir dir;
      std::string copy = dir / "group";
      if (!put_file(copy, file)) return std::string("copy failed");
      std::string plan = R"({"operations":[)";
      std::string what = "file " + grelm_tool::escaped(file) + ", plan ";
      int status = 0;
      for (size_t n = 1 + random() % 3, i = 0; i < n; ++i) {
        // Drawn from the copy as it now stands, so a later operation can name a group that an
        // earlier one made, such as "ops" after a rename to it.
        RandomOperation operation = random_operation(random, file_bytes(copy));
        plan += (i ? "," : "") + operation.json;
        // After a refusal the remaining operations still go into the plan but are not run: the
        // first failing status is the one that apply has to give.
        if (status != 0) continue;
        std::vector<std::string> words = operation.words;
        // Put right after the command's name, because anything behind the "--" would be read as a
        // group or user.
        words.insert(words.begin() + 1, {"--file", copy});
        status = run_cli(words).status;
      }
      plan += "]}";
      what += grelm_tool::escaped(plan) + ": ";
      std::string planned = dir / "plan.json";
      if (!put_file(planned, plan)) return std::string("plan not written");
      CliRun apply = run_cli({"apply", "--plan", planned});
      std::string now = file_bytes(kGroupFilePath);
      if (status != 0) {
        refused = true;
        // Even if the first operation went through on the copy and the second was refused, the
        // real file must hold the bytes from before the first.
        if (apply.status != status || now != file) {
          failures += what + "one by one exit " + std::to_string(status) + ", apply " +
                      std::to_string(apply.status) + (now != file ? " and wrote\n" : "\n") +
                      apply.err;
        }
        continue;
      }
      wrote = wrote || now != file;
      // Compared byte for byte, not by what the lookup answers, so line order and untouched lines
      // count as well.
      if (apply.status != 0 || now != file_bytes(copy)) {
        failures += what + "apply exit " + std::to_string(apply.status) + ", made " +
                    grelm_tool::escaped(now) + ", one by one made " +
                    grelm_tool::escaped(file_bytes(copy)) + "\n" + apply.err;
      }
    }
    if (!wrote || !refused) failures += "the generated plans never wrote, or never refused\n";
    return failures;
  });
  GRELM_REQUIRE_SANDBOX(run);
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace grelm_test
