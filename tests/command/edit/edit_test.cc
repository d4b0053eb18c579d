// SPDX-License-Identifier: Apache-2.0
// `grelm-entry add`, `remove`, `set`, `delete`, `rename` and `members`,
// in-process over small files written for each case: the file's bytes
// after, the exit status and the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "text/escape.h"
#include "read/group_file_lines.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

// One command run over one small file. TableOfEdits writes `before` to a temporary file of its own
// for each row, so rows do not depend on one another and can be added or moved freely.
struct EditCase {
  // A row whose file holds a NUL byte needs the "..."s form, since a plain literal would end at
  // that byte when it becomes a string. Mind what follows a "\0" too: a digit from 0 to 7 right
  // after it would be read as part of the same octal escape.
  std::string before;
  // Only a word that is exactly "%" is replaced; a percent sign inside a longer word stays as it
  // is. The first word is the command's name.
  std::vector<std::string> words;    // "%" is the file's path
  // An empty string is not the same as nullopt: it expects the file to be there with no bytes, as
  // when "g:a,b" loses both its members. Equal bytes do not show that the file was left unwritten;
  // NothingToChangeAndRefusalsLeaveTheFileItself checks that by the inode and the time.
  std::optional<std::string> after;  // nullopt: the bytes of `before`
  // 0 for an edit made, for a dry run and for nothing to change; 1 for a refusal or a group that
  // has no line. The rows here use no other status: 2, for faults and wrong usage, is checked in
  // the tests further down.
  int status;
  // Compared whole, so an empty string here also checks that a refused edit reports no change.
  std::string out;  // all of it, "%" for the path
  // Since "" means that nothing may be printed, a row whose command succeeds but gives a note,
  // such as remove --all beside a near spelling, has to quote some of that note.
  std::string err;  // a part of it that must be there, "%" for the path; "" for none at all
};

const EditCase kEditCases[] = {
    // add: to the first line of the group that can take the user.
    {"admins:alice,bob\nstaff:carol\n",
     {"add", "-f", "%", "admins", "dave"},
     "admins:alice,bob,dave\nstaff:carol\n",
     0,
     "%:1: added \"dave\" to \"admins\"\n",
     ""},
    {"g:a\nh:b\ng:c\n",
     {"add", "-f", "%", "g", "d", "e"},
     "g:a,d,e\nh:b\ng:c\n",
     0,
     "%:1: added \"d\" to \"g\"\n%:1: added \"e\" to \"g\"\n",
     ""},
    {"g:a\n", {"add", "-f", "%", "g", "d", "d"}, "g:a,d\n", 0, "%:1: added \"d\" to \"g\"\n", ""},
    {"g:\n", {"add", "-f", "%", "g", "a"}, "g:a\n", 0, "%:1: added \"a\" to \"g\"\n", ""},
    {"g:a,\n", {"add", "-f", "%", "g", "b"}, "g:a,b\n", 0, "%:1: added \"b\" to \"g\"\n", ""},
    {"g:a:\n", {"add", "-f", "%", "g", "b"}, "g:a:,b\n", 0, "%:1: added \"b\" to \"g\"\n", ""},
    {"g:a\nlast:b",
     {"add", "-f", "%", "last", "c"},
     "g:a\nlast:b,c",
     0,
     "%:2: added \"c\" to \"last\"\n",
     ""},
    // A line that ends in a carriage return cannot take a user.
    {"admins:alice\r\n",
     {"add", "-f", "%", "admins", "bob"},
     "admins:alice\r\nadmins:bob\n",
     0,
     "%:2: new line for \"admins\"\n%:2: added \"bob\" to \"admins\"\n",
     ""},
    {"admins:alice\r\nadmins:carol\n",
     {"add", "-f", "%", "admins", "bob"},
     "admins:alice\r\nadmins:carol,bob\n",
     0,
     "%:2: added \"bob\" to \"admins\"\n",
     ""},
    // Nor can one that the lookup ignores for its NUL byte.
    {"g:a\0\ng:b\n"s,
     {"add", "-f", "%", "g", "c"},
     "g:a\0\ng:b,c\n"s,
     0,
     "%:2: added \"c\" to \"g\"\n",
     ""},
    // A new line at the end; a last line without a line feed gets one.
    {"g:a\nlast:b",
     {"add", "--create", "-f", "%", "ops", "x", "y"},
     "g:a\nlast:b\nops:x,y\n",
     0,
     "%:3: new line for \"ops\"\n%:3: added \"x\" to \"ops\"\n%:3: added \"y\" to \"ops\"\n",
     ""},
    {"",
     {"add", "--create", "-f", "%", "g", "a"},
     "g:a\n",
     0,
     "%:1: new line for \"g\"\n%:1: added \"a\" to \"g\"\n",
     ""},
    // Every other line stays byte for byte.
    {"\n  \nnotes\ng:a\0b\nx:y\n\n c : d \r\n"s,
     {"add", "-f", "%", "x", "z"},
     "\n  \nnotes\ng:a\0b\nx:y,z\n\n c : d \r\n"s,
     0,
     "%:5: added \"z\" to \"x\"\n",
     ""},
    // Already given the group by the lookup: nothing to change, and not
    // written at all.
    {"admins:alice,bob\n",
     {"add", "-f", "%", "admins", "alice"},
     std::nullopt,
     0,
     "nothing to change: \"alice\" is already in \"admins\"\n",
     ""},
    {"admins:alice\n",
     {"add", "-f", "%", "admins", "alice", "bob"},
     "admins:alice,bob\n",
     0,
     "%:1: added \"bob\" to \"admins\"\nnothing to change: \"alice\" is already in \"admins\"\n",
     ""},
    // A fifth line would give the user no group at all.
    {"g1:u\ng2:u\nx:y\ng3:u\ng4:u\n",
     {"add", "--create", "-f", "%", "g5", "u"},
     std::nullopt,
     1,
     "",
     "refused: not adding \"u\" to \"g5\": \"u\" is listed by 4 lines already (1, 2, 4, 5)"},
    {"g1:u\ng2:u\ng3:u\ng4:u\n",
     {"add", "-f", "%", "g1", "u", "v"},
     "g1:u,v\ng2:u\ng3:u\ng4:u\n",
     0,
     "%:1: added \"v\" to \"g1\"\nnothing to change: \"u\" is already in \"g1\"\n",
     ""},
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u\n",
     {"add", "-f", "%", "g1", "u"},
     std::nullopt,
     1,
     "",
     "\"u\" is listed by 5 lines (1, 2, 3, 4, 5), more than 4, so the lookup gives \"u\" no "
     "group at all"},
    {"g1:u\ng2:u\ng3:u\ng4:u\n",
     {"add", "--create", "-f", "%", "g5", "u", "v"},
     std::nullopt,
     1,
     "",
     "not adding \"u\""},
    // Names that no request can carry or the lookup can never match.
    {"g:a\n", {"add", "-f", "%", "g", ""}, std::nullopt, 1, "", "refused: the user name is empty"},
    {"g:a\n", {"add", "-f", "%", "g", "b,c"}, std::nullopt, 1, "", "\"b,c\" holds a comma"},
    {"g:a\n", {"add", "-f", "%", "g", "b:c"}, std::nullopt, 1, "", "\"b:c\" holds a colon"},
    {"g:a\n", {"add", "-f", "%", "g", "b\nc"}, std::nullopt, 1, "", "holds a line feed"},
    {"g:a\n", {"add", "-f", "%", "g", "b\r"}, std::nullopt, 1, "", "holds a carriage return"},
    {"g:a\n", {"add", "-f", "%", "g", " b"}, std::nullopt, 1, "", "\" b\" starts with a blank"},
    {"g:a\n", {"add", "-f", "%", "g", "b\t"}, std::nullopt, 1, "", "\"b\\t\" ends with a blank"},
    {"g:a\n", {"add", "-f", "%", "g", "ok", "b "}, std::nullopt, 1, "", "ends with a blank"},
    {"g:a\n", {"add", "-f", "%", "", "b"}, std::nullopt, 1, "", "refused: the group name is empty"},
    {"g:a\n", {"add", "-f", "%", "g:h", "b"}, std::nullopt, 1, "", "\"g:h\" holds a colon"},
    {"g:a\n", {"add", "-f", "%", "g\nh", "b"}, std::nullopt, 1, "", "holds a line feed"},
    {"g:a\n", {"remove", "-f", "%", "g\r", "a"}, std::nullopt, 1, "", "holds a carriage return"},
    {"g:a\n", {"remove", "-f", "%", "--all", "a,b"}, std::nullopt, 1, "", "holds a comma"},
    // "--" ends the options, for a name that starts with a dash.
    {"g:a\n",
     {"add", "-f", "%", "g", "--", "-b", "--"},
     "g:a,-b,--\n",
     0,
     "%:1: added \"-b\" to \"g\"\n%:1: added \"--\" to \"g\"\n",
     ""},
    // Names with a blank inside are names.
    {"g:a\n",
     {"add", "--create", "-f", "%", "old admins", "b c"},
     "g:a\nold admins:b c\n",
     0,
     "%:2: new line for \"old admins\"\n%:2: added \"b c\" to \"old admins\"\n",
     ""},
    // remove: every occurrence, off every line of the group.
    {"g:a,b,a\nh:a\ng:c,a\n",
     {"remove", "-f", "%", "g", "a"},
     "g:b\nh:a\ng:c\n",
     0,
     "%:1: removed \"a\" from \"g\"\n%:3: removed \"a\" from \"g\"\n",
     ""},
    {"g:a\nh:b\n",
     {"remove", "-f", "%", "g", "a"},
     "h:b\n",
     0,
     "%:1: removed \"a\" from \"g\"\n%:1: removed line \"g:\" (no member left)\n",
     ""},
    {"g:a,b\n",
     {"remove", "-f", "%", "g", "a", "b"},
     "",
     0,
     "%:1: removed \"a\" from \"g\"\n%:1: removed \"b\" from \"g\"\n"
     "%:1: removed line \"g:\" (no member left)\n",
     ""},
    {"g:a,,b\ng:a,\n",
     {"remove", "-f", "%", "g", "a"},
     "g:,b\n",
     0,
     "%:1: removed \"a\" from \"g\"\n%:2: removed \"a\" from \"g\"\n"
     "%:2: removed line \"g:\" (no member left)\n",
     ""},
    {"g:a,b\r\n",
     {"remove", "-f", "%", "g", "a"},
     "g:b\r\n",
     0,
     "%:1: removed \"a\" from \"g\"\n",
     ""},
    {"g:a,b\r\n",
     {"remove", "-f", "%", "g", "b"},
     std::nullopt,
     0,
     "nothing to change: no line of \"g\" lists \"b\"\n",
     ""},
    {"g:a\nh:a,b",
     {"remove", "-f", "%", "h", "a"},
     "g:a\nh:b",
     0,
     "%:2: removed \"a\" from \"h\"\n",
     ""},
    {"g:a\nh:a",
     {"remove", "-f", "%", "h", "a"},
     "g:a\n",
     0,
     "%:2: removed \"a\" from \"h\"\n%:2: removed line \"h:\" (no member left)\n",
     ""},
    {"g:a:b,a\n",
     {"remove", "-f", "%", "g", "a"},
     "g:a:b\n",
     0,
     "%:1: removed \"a\" from \"g\"\n",
     ""},
    {"g:a\n",
     {"remove", "-f", "%", "g", "b"},
     std::nullopt,
     0,
     "nothing to change: no line of \"g\" lists \"b\"\n",
     ""},
    // Four lines give groups: the user keeps the other three.
    {"g1:u\ng2:u\ng3:u\ng4:u\n",
     {"remove", "-f", "%", "g1", "u"},
     "g2:u\ng3:u\ng4:u\n",
     0,
     "%:1: removed \"u\" from \"g1\"\n%:1: removed line \"g1:\" (no member left)\n",
     ""},
    // An empty line just before the edited one is copied like any other.
    {"g0:x\n\ng:a\n",
     {"add", "-f", "%", "g", "b"},
     "g0:x\n\ng:a,b\n",
     0,
     "%:3: added \"b\" to \"g\"\n",
     ""},
    // Down from five lines to between one and four would give groups.
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u\n",
     {"remove", "-f", "%", "g1", "u"},
     std::nullopt,
     1,
     "",
     "the lines left (2, 3, 4, 5) would give \"u\" their groups"},
    {"g:u\ng:u\ng:u\ng:u\nh:u\n",
     {"remove", "-f", "%", "g", "u"},
     std::nullopt,
     1,
     "",
     "the line left (5) would give \"u\" its group, more access"},
    {"g1:u\ng2:u\nx:y\ng3:u\ng4:u\ng1:u,v\n",
     {"remove", "-f", "%", "g1", "u"},
     std::nullopt,
     1,
     "",
     "refused: not removing \"u\" from \"g1\": \"u\" is listed by 5 lines, more than 4, so the "
     "lookup gives \"u\" no group today; the lines left (2, 4, 5) would give \"u\" their "
     "groups, more access than before. To take \"u\" off every line, use remove --all"},
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u\ng6:u\n",
     {"remove", "-f", "%", "g1", "u"},
     "g2:u\ng3:u\ng4:u\ng5:u\ng6:u\n",
     0,
     "%:1: removed \"u\" from \"g1\"\n%:1: removed line \"g1:\" (no member left)\n",
     ""},
    {"g:u\ng:u\ng:u\ng:u\ng:u,v\n",
     {"remove", "-f", "%", "g", "u"},
     "g:v\n",
     0,
     "%:1: removed \"u\" from \"g\"\n%:1: removed line \"g:\" (no member left)\n"
     "%:2: removed \"u\" from \"g\"\n%:2: removed line \"g:\" (no member left)\n"
     "%:3: removed \"u\" from \"g\"\n%:3: removed line \"g:\" (no member left)\n"
     "%:4: removed \"u\" from \"g\"\n%:4: removed line \"g:\" (no member left)\n"
     "%:5: removed \"u\" from \"g\"\n",
     ""},
    // --all: off every line of the file.
    {":alice\ng:alice,b\n",
     {"remove", "-f", "%", "--all", "alice"},
     "g:b\n",
     0,
     "%:1: removed \"alice\" from \"\"\n%:1: removed line \":\" (no member left)\n"
     "%:2: removed \"alice\" from \"g\"\n",
     ""},
    {"g:a,b\nh:b\r\nh:b\ni:b,c\n",
     {"remove", "-f", "%", "--all", "b"},
     "g:a\nh:b\r\ni:c\n",
     0,
     "%:1: removed \"b\" from \"g\"\n%:3: removed \"b\" from \"h\"\n"
     "%:3: removed line \"h:\" (no member left)\n%:4: removed \"b\" from \"i\"\n",
     ":2: note: member \"b\\r\" is not \"b\": it ends in the line's carriage return"},
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u,v\n",
     {"remove", "-f", "%", "--all", "u", "w"},
     "g5:v\n",
     0,
     "%:1: removed \"u\" from \"g1\"\n%:1: removed line \"g1:\" (no member left)\n"
     "%:2: removed \"u\" from \"g2\"\n%:2: removed line \"g2:\" (no member left)\n"
     "%:3: removed \"u\" from \"g3\"\n%:3: removed line \"g3:\" (no member left)\n"
     "%:4: removed \"u\" from \"g4\"\n%:4: removed line \"g4:\" (no member left)\n"
     "%:5: removed \"u\" from \"g5\"\nnothing to change: no line lists \"w\"\n",
     ""},
    // --dry-run: a unified diff, and nothing written.
    {"a:1\nb:2\nc:3\nd:4\ne:5\nf:6\ng:7\nh:8\ni:9\nj:10\n",
     {"add", "-n", "-f", "%", "i", "x"},
     std::nullopt,
     0,
     "--- %\n+++ %\n@@ -6,5 +6,5 @@\n f:6\n g:7\n h:8\n-i:9\n+i:9,x\n j:10\n",
     ""},
    {"g:a\nlast:b",
     {"add", "--dry-run", "--create", "-f", "%", "new", "c"},
     std::nullopt,
     0,
     "--- %\n+++ %\n@@ -1,2 +1,3 @@\n g:a\n-last:b\n\\ No newline at end of file\n+last:b\n"
     "+new:c\n",
     ""},
    {"g:a\nh:b\n",
     {"remove", "-n", "-f", "%", "--all", "a", "b"},
     std::nullopt,
     0,
     "--- %\n+++ %\n@@ -1,2 +0,0 @@\n-g:a\n-h:b\n",
     ""},
    {"g:a\n",
     {"add", "-n", "-f", "%", "g", "a"},
     std::nullopt,
     0,
     "nothing to change: \"a\" is already in \"g\"\n",
     ""},
    {"",
     {"add", "-n", "--create", "-f", "%", "g", "a"},
     std::nullopt,
     0,
     "--- %\n+++ %\n@@ -0,0 +1 @@\n+g:a\n",
     ""},
    // set: the members exactly these, on the group's first line; its
    // other lines go.
    {"admins:alice,bob\nstaff:carol\nadmins:dave,,bob\n",
     {"set", "-f", "%", "admins", "alice", "carol"},
     "admins:alice,carol\nstaff:carol\n",
     0,
     "%:1: set \"admins\" to \"alice,carol\": added \"carol\"; removed \"bob\", \"dave\"\n"
     "%:3: removed line \"admins:dave,,bob\" (\"admins\" is set on line 1)\n",
     ""},
    {"g:a,b\n",
     {"set", "-f", "%", "g", "a", "b"},
     std::nullopt,
     0,
     "nothing to change: \"g\" is set to \"a,b\" already\n",
     ""},
    {"g:a\0\nh:x\ng:b\n"s,
     {"set", "-f", "%", "g", "b"},
     "g:b\nh:x\n",
     0,
     "%:1: set \"g\" to \"b\"\n%:3: removed line \"g:b\" (\"g\" is set on line 1)\n",
     ""},
    // The lookup keeps a carriage return: "a\r" was the member.
    {"g:a\r\nh:b\r\n",
     {"set", "-f", "%", "g", "a"},
     "g:a\nh:b\r\n",
     0,
     "%:1: set \"g\" to \"a\": added \"a\"; removed \"a\\r\"\n",
     ""},
    {"g:a\nlast:b",
     {"set", "--create", "-f", "%", "ops", "x", "y"},
     "g:a\nlast:b\nops:x,y\n",
     0,
     "%:3: set \"ops\" to \"x,y\" on a new line: added \"x\", \"y\"\n",
     ""},
    // With no USER, as delete.
    {"g:a\nh:b\ng:c\n", {"set", "-f", "%", "g"}, "h:b\n", 0,
     "%:1: removed line \"g:a\"\n%:3: removed line \"g:c\"\n", ""},
    {"g:a\n",
     {"set", "--create", "-f", "%", "ops"},
     std::nullopt,
     0,
     "nothing to change: \"ops\" has no line, and set with no USER makes none\n",
     ""},
    // A user all of whose lines are the group's gets it from one line.
    {"g:u\ng:u\ng:u\ng:u\ng:u\n",
     {"set", "-f", "%", "g", "u"},
     "g:u\n",
     0,
     "%:1: set \"g\" to \"u\"\n%:2: removed line \"g:u\" (\"g\" is set on line 1)\n"
     "%:3: removed line \"g:u\" (\"g\" is set on line 1)\n"
     "%:4: removed line \"g:u\" (\"g\" is set on line 1)\n"
     "%:5: removed line \"g:u\" (\"g\" is set on line 1)\n",
     ""},
    // The refusals of add and remove, for the users named and those the
    // group loses.
    {"g1:u\ng2:u\ng3:u\ng4:u\n",
     {"set", "--create", "-f", "%", "g5", "u", "v"},
     std::nullopt,
     1,
     "",
     "refused: not setting \"g5\": \"u\" is listed by 4 lines of other groups already (1, 2, 3, "
     "4), and the lookup gives a user listed by more than 4 lines no group at all"},
    {"g:u\ng:u\ng:u\ng:u\nh:u\n",
     {"set", "-f", "%", "g", "u"},
     std::nullopt,
     1,
     "",
     "with \"g\" on one line, the line of other groups (5) would give \"u\" its group too"},
    {"g:u\nh1:u\nh2:u\nh3:u\nh4:u\n",
     {"set", "-f", "%", "g", "u"},
     std::nullopt,
     1,
     "",
     "the 4 lines of other groups would keep it so"},
    {"g:v,a\nh1:v\nh2:v\nh3:v\nh4:v\n",
     {"set", "-f", "%", "g", "a"},
     std::nullopt,
     1,
     "",
     "refused: not setting \"g\": \"v\" is listed by 5 lines, more than 4, so the lookup gives "
     "\"v\" no group today; the lines left (2, 3, 4, 5) would give \"v\" their groups"},
    // delete: every line of the group, listing or not.
    {"g:a\nh:b\ng:\ng:c\0\n"s,
     {"delete", "-f", "%", "g"},
     "h:b\n",
     0,
     "%:1: removed line \"g:a\"\n%:3: removed line \"g:\"\n%:4: removed line \"g:c\\x00\"\n",
     ""},
    {"g:v\nh1:v\nh2:v\nh3:v\nh4:v\n",
     {"delete", "-f", "%", "g"},
     std::nullopt,
     1,
     "",
     "refused: not deleting \"g\": \"v\" is listed by 5 lines"},
    {"g:u\ng:u\ng:u\ng:u\nh:u\n",
     {"delete", "-f", "%", "g"},
     std::nullopt,
     1,
     "",
     "the line left (5) would give \"u\" its group, more access"},
    // Four lines give groups, and more than four lines left none.
    {"g:u\nh1:u\nh2:u\nh3:u\n",
     {"delete", "-f", "%", "g"},
     "h1:u\nh2:u\nh3:u\n",
     0,
     "%:1: removed line \"g:u\"\n",
     ""},
    {"g:u\nh1:u\nh2:u\nh3:u\nh4:u\nh5:u\n",
     {"delete", "-f", "%", "g"},
     "h1:u\nh2:u\nh3:u\nh4:u\nh5:u\n",
     0,
     "%:1: removed line \"g:u\"\n",
     ""},
    // rename: every line, where it stands.
    {"g:a\nh:b\ng:",
     {"rename", "-f", "%", "g", "ops"},
     "ops:a\nh:b\nops:",
     0,
     "%:1: renamed \"g\" to \"ops\"\n%:3: renamed \"g\" to \"ops\"\n",
     ""},
    {"g:a\nh:b\n",
     {"rename", "-f", "%", "g", "h"},
     std::nullopt,
     1,
     "",
     "refused: not renaming \"g\" to \"h\": \"h\" has lines already (2); with --merge, the lines "
     "of \"g\" join them"},
    {"g:a\n", {"rename", "-f", "%", "g", "g"}, std::nullopt, 0,
     "nothing to change: \"g\" is named \"g\" already\n", ""},
    {"g:a\n", {"rename", "-f", "%", "g", "h "}, std::nullopt, 1, "", "\"h \" ends with a blank"},
    {"g:a\n", {"rename", "-f", "%", "g", "h:i"}, std::nullopt, 1, "", "\"h:i\" holds a colon"},
    // --merge: whom the new name's lines list already comes off the
    // renamed lines, so that the lookup gives the name once.
    {"admins:alice,bob\nstaff:carol,bob\nadmins:bob\n",
     {"rename", "--merge", "-f", "%", "admins", "staff"},
     "staff:alice\nstaff:carol,bob\n",
     0,
     "%:1: renamed \"admins\" to \"staff\", without \"bob\", whom the lines of \"staff\" list "
     "already\n%:3: removed line \"admins:bob\" (the lines of \"staff\" list \"bob\" already)\n",
     ""},
    {"g:a,u,b,u\nh:u\nx1:u\nx2:u\n",
     {"rename", "--merge", "-f", "%", "g", "h"},
     "h:a,b\nh:u\nx1:u\nx2:u\n",
     0,
     "%:1: renamed \"g\" to \"h\", without \"u\", whom the lines of \"h\" list already\n",
     ""},
    // A line that the lookup ignores for its NUL byte is renamed as it is.
    {"g:u,x\0\nh:u\n"s,
     {"rename", "--merge", "-f", "%", "g", "h"},
     "h:u,x\0\nh:u\n"s,
     0,
     "%:1: renamed \"g\" to \"h\"\n",
     ""},
    // Unless the user is on more than four lines: fewer would give groups.
    {"g:u\nh:u\nx1:u\nx2:u\nx3:u\n",
     {"rename", "--merge", "-f", "%", "g", "h"},
     "h:u\nh:u\nx1:u\nx2:u\nx3:u\n",
     0,
     "%:1: renamed \"g\" to \"h\"\n",
     ""},
    // A group with no line: a typo, named with the closest names; add and
    // set make it only with --create.
    {"admins:alice\nstaff:bob\n",
     {"add", "-f", "%", "admisn", "erin"},
     std::nullopt,
     1,
     "",
     ": no group \"admisn\" in the file; did you mean \"admins\"?\n"
     "grelm-entry: --create makes a new group \"admisn\"\n"},
    {"admins:alice\n",
     {"remove", "-f", "%", "nosuchgroup", "carol"},
     std::nullopt,
     1,
     "",
     ": no group \"nosuchgroup\" in the file\n"},
    {"admins:alice\n", {"set", "-f", "%", "admin", "carol"}, std::nullopt, 1, "",
     "no group \"admin\" in the file; did you mean \"admins\"?\ngrelm-entry: --create"},
    {"admins:alice\n", {"delete", "-f", "%", "Admins"}, std::nullopt, 1, "",
     "no group \"Admins\" in the file; did you mean \"admins\"?\n"},
    {"admins:alice\n", {"rename", "-f", "%", "admin", "ops"}, std::nullopt, 1, "",
     "no group \"admin\" in the file; did you mean \"admins\"?\n"},
    // A group name with a blank at either end, for any command.
    {"g:a\n", {"add", "--create", "-f", "%", " web", "zed"}, std::nullopt, 1, "",
     "refused: group name \" web\" starts with a blank, which the lookup keeps as part of the "
     "name"},
    {" web:zed\n", {"delete", "-f", "%", " web"}, std::nullopt, 1, "", "starts with a blank"},
    {"g:a\n", {"remove", "-f", "%", "g\t", "a"}, std::nullopt, 1, "", "\"g\\t\" ends with a blank"},
    // remove --all names the near spellings that it leaves.
    {"g: carol\nh:carol\r\ni:Carol,carol\n",
     {"remove", "-f", "%", "--all", "carol"},
     "g: carol\nh:carol\r\ni:Carol\n",
     0,
     "%:3: removed \"carol\" from \"i\"\n",
     ":1: note: member \" carol\" is not \"carol\": it starts with a blank"},
    {"g:x,Carol,carol\n",
     {"remove", "-n", "-f", "%", "--all", "carol"},
     std::nullopt,
     0,
     "--- %\n+++ %\n@@ -1 +1 @@\n-g:x,Carol,carol\n+g:x,Carol\n",
     ":1: note: member \"Carol\" is not \"carol\": the letter case differs"},
    // members: the users whom the lookup gives the group, in file order,
    // and the members of its lines that do not count.
    {"admins:bob,alice\nstaff:carol\nadmins:alice,erin\n",
     {"members", "-f", "%", "admins", "staff"},
     std::nullopt,
     0,
     "admins: bob alice erin\nstaff: carol\n",
     ""},
    {"admins:alice, carol\nstaff:x\nadmins:dave\r\n",
     {"members", "-f", "%", "admins"},
     std::nullopt,
     0,
     "admins: alice\n",
     "%:1: note: member \" carol\" is not \"carol\": it starts with a blank, which is part of "
     "the name\n%:3: note: member \"dave\\r\" is not \"dave\": it ends in the line's carriage "
     "return (saved with CRLF line ends?)\n"},
    {"g1:u\ng2:u\ng3:u\ng4:u\ng5:u,v\n",
     {"members", "-f", "%", "g1", "g5", "none"},
     std::nullopt,
     1,
     "g1: (none)\ng5: v\n",
     "%:5: note: the line lists \"u\" too, past the 4 lines that can give groups: a user listed "
     "by more than 4 lines gets no groups at all\n%:5: note: the line lists \"u\" too, past the 4 "
     "lines that can give groups: a user listed by more than 4 lines gets no groups at all\n"
     "grelm-entry: %: no group \"none\" in the file\n"},
    {"g:a,,b,a\ng:\ng\n", {"members", "-f", "%", "g"}, std::nullopt, 0, "g: a b\n", ""},
    {"g1:u\ng2:u\ng3:u\ng4:u,v\n",
     {"members", "-f", "%", "g4", "g1"},
     std::nullopt,
     0,
     "g4: u v\ng1: u\n",
     ""},
    {"g:a\0b\ng:c\n"s,
     {"members", "-f", "%", "g"},
     std::nullopt,
     0,
     "g: c\n",
     "%:1: note: the line would list \"ab\", but it holds a NUL byte, so it is ignored\n"},
};

// Runs each row through the command in a file of its own, then checks the status, both outputs and
// the bytes left. The checks are EXPECTs, so one wrong row does not hide the rows after it, nor
// one wrong output the other checks of the same row.
TEST(GrelmEntryEdit, TableOfEdits) {
  for (const EditCase& c : kEditCases) {
    TempFile file(c.before);
    std::vector<std::string> words;
    // The path is known only once the temporary file exists, so the table holds "%" and the real
    // path goes in here and in the expected texts below.
    for (const std::string& w : c.words) words.push_back(w == "%" ? file.path() : w);
    // Names the row in a failure by its file and by the first and last words of its command.
    // Escaped, so that line feeds, carriage returns and NUL bytes can be read in the message.
    SCOPED_TRACE("file " + grelm_tool::escaped(c.before) + ", command " +
                 grelm_tool::escaped(words[0] + " " + words.back()));
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, with_path(c.out, file.path(), '%'));
    // The empty text needs a branch of its own: searching for "" succeeds in any string, so the
    // search below would let unexpected messages through.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(with_path(c.err, file.path(), '%')), std::string::npos) << run.err;
    }
    // Both sides are escaped only to make a mismatch readable, such as a lost "\r". For a dry run
    // or a refusal, `after` is nullopt and the old bytes are expected.
    EXPECT_EQ(grelm_tool::escaped(file_bytes(file.path())),
              grelm_tool::escaped(c.after.value_or(c.before)));
  }
}

// The file as it was, untouched: not even replaced by an equal copy.
TEST(GrelmEntryEdit, NothingToChangeAndRefusalsLeaveTheFileItself) {
  // "u" is on four lines, the most that still give groups, so one more line for it has to be
  // refused while the groups it has now need no change.
  TempFile file("g1:u\ng2:u\ng3:u\ng4:u\n");
  struct stat before, after;
  ASSERT_EQ(stat(file.path().c_str(), &before), 0);
  // The seven commands cover the ways to end without writing: the user is in the group already, a
  // fifth line is refused, the user to remove is not there, the group has no line, a dry run, a
  // set to the members it has, and a rename to a name in use without --merge. They share one file
  // and none may alter it, so each sees the same four lines.
  EXPECT_EQ(run_cli({"add", "-f", file.path(), "g1", "u"}).status, 0);
  EXPECT_EQ(run_cli({"add", "--create", "-f", file.path(), "g5", "u"}).status, 1);
  EXPECT_EQ(run_cli({"remove", "-f", file.path(), "g1", "v"}).status, 0);
  EXPECT_EQ(run_cli({"remove", "-f", file.path(), "g9", "u"}).status, 1);
  EXPECT_EQ(run_cli({"add", "-n", "--create", "-f", file.path(), "g9", "v"}).status, 0);
  EXPECT_EQ(run_cli({"set", "-f", file.path(), "g1", "u"}).status, 0);
  EXPECT_EQ(run_cli({"rename", "-f", file.path(), "g1", "g2"}).status, 1);
  ASSERT_EQ(stat(file.path().c_str(), &after), 0);
  // An edit puts a new file in place of the old one, which would show as another inode number. A
  // rewrite in place would keep the inode, so the modification time is compared as well.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

// The steps share one path and their order matters: the first three must each leave the file
// missing, or the next would not meet the case it is for. Only the last, with --create and without
// -n, makes it.
TEST(GrelmEntryEdit, AddCreatesAMissingFileReadableByAll) {
  // mkdtemp writes the name it chose over the six X's, so it needs this string's own writable
  // buffer, and `dir` holds the real name afterwards.
  std::string dir = "/tmp/grelm-edit-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string path = dir + "/group_auth";
  // A file that cannot be read is a fault, exit 2, unlike a group missing from a file that is
  // there, exit 1. As add could make the file, the message also says how.
  CliRun plain = run_cli({"add", "-f", path, "g", "a"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.err, "grelm-entry: " + path +
                           ": cannot read it: No such file or directory\ngrelm-entry: --create "
                           "makes the file, with a line for \"g\"\n");
  // With no old file, the diff's old side is /dev/null, and "-0,0 +1" reads as no lines before and
  // one line, the first, after. An empty file that exists gives the same hunk, but under its own
  // name, as a row of the table shows.
  CliRun dry = run_cli({"add", "-n", "--create", "-f", path, "g", "a"});
  EXPECT_EQ(dry.out, "--- /dev/null\n+++ " + path + "\n@@ -0,0 +1 @@\n+g:a\n");
  // What file_bytes gives for a file that is not there: the dry run must not have created it, not
  // even empty.
  EXPECT_EQ(file_bytes(path), "<missing>");
  // There is nothing to remove from a missing file, so this message has no second line about
  // --create.
  CliRun removing = run_cli({"remove", "-f", path, "g", "a"});
  EXPECT_EQ(removing.status, 2);
  EXPECT_EQ(removing.err, "grelm-entry: " + path + ": cannot read it: No such file or directory\n");
  // Under this mask a file opened with mode 0644 would come out as 0600, so the check for 0644
  // below shows that the mode does not depend on the caller's mask. The command runs inside this
  // process and the mask belongs to the whole process, so it is put back right after the run,
  // before any check.
  mode_t mask = umask(077);
  CliRun run = run_cli({"add", "--create", "-f", path, "g", "a", "b"});
  umask(mask);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_bytes(path), "g:a,b\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
  // holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The file goes first, since rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// What --dry-run prints is what the edit does: patch(1) applies it to a
// copy of the old file and gets the new one, byte for byte.
TEST(GrelmEntryEdit, DryRunIsAPatchOfTheEdit) {
  // The test needs an outside program, so a machine without it skips the test and does not fail
  // it.
  if (system("patch --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no patch(1) here";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a:1\nb:2\nc:3\nd:4\ne:5\nf:6\ng:7\nh:8\ni:9\nj:10\nk:11\nl:12\n", {"remove", "--all", "5"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\ng:x,y\nh:8\ni:9\nj:10\nk:11\nl:12\nm:x",
       {"remove", "--all", "x"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\ng:x,y\nh:8\ni:9\nj:10\nk:11\nl:12\nm:x", {"add", "b", "x"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\ng:x,y\nh:8\ni:9\nj:10\nk:11\nl:12\nm:x\n",
       {"add", "--create", "n", "x"}},
      {"a:x\r\nb:2\r\nc:x\r\n", {"add", "a", "y", "z"}},
      {"one:x", {"remove", "one", "x"}},
      {"g:a\0b,x\nh:x\n"s, {"remove", "h", "x"}},
      {"one:x", {"add", "--create", "two", "y"}},
      {"a:1\nb:2\nc:x\nd:4\ne:5\n", {"remove", "--all", "x"}},
      {"a:1\nb:2\nc:3\nd:x\ne:5\n", {"remove", "--all", "x"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\ng:7\nh:x\ni:9\nj:x\n", {"remove", "--all", "x"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\ng:7\nh:8\ni:x\nj:10\nk:11\nl:12\nm:13\nn:14\no:15\n",
       {"remove", "--all", "x"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\na:y\nh:8\ni:9\nj:10\na:z", {"set", "a", "w"}},
      {"a:x\nb:2\nc:3\nd:4\ne:5\nf:6\na:y\nh:8\ni:9\nj:10\na:z", {"delete", "a"}},
      {"a:x\nb:2\na:y\nd:4\ne:5\nf:6\ng:7\nh:8\ni:9\nj:10\na:z\n", {"rename", "a", "n"}},
      {"a:x\nb:x\nc:3\nd:4\na:x,y\nf:6\nb:y", {"rename", "--merge", "a", "b"}},
      {"a:x\nb:2", {"set", "--create", "n", "y", "z"}},
  };
  for (const auto& [before, command] : cases) {
    SCOPED_TRACE("file " + grelm_tool::escaped(before));
    // Two copies of the old file: the real edit is made to `edited`, while `patched` keeps the old
    // bytes, which both patch and diff need as their starting point.
    TempFile edited(before), patched(before);
    std::vector<std::string> dry = {command[0], "-n", "-f", edited.path()};
    // The command's name comes first, then the options, then the rest of its words, so that any
    // options of its own, such as --all or --merge, stay in front of the names.
    dry.insert(dry.end(), command.begin() + 1, command.end());
    // Has to run before the real edit: both use the same file, and afterwards the diff would be
    // against the new one.
    CliRun diff = run_cli(dry);
    ASSERT_EQ(diff.status, 0) << diff.err;
    TempFile patch_file(diff.out);
    // No fuzz: every hunk applies where it says, with all its context.
    std::string apply = "patch --fuzz=0 -s -o " + patched.path() + ".out " + patched.path() + " " +
                        patch_file.path() + " >/dev/null 2>&1";
    // The -o option sends the result to a file of its own, so `patched` still holds the old bytes
    // for the diff below. The file to patch is named on the command line, so the path in the
    // diff's header, which is that of `edited`, does not matter.
    ASSERT_EQ(system(apply.c_str()), 0) << diff.out;
    std::vector<std::string> real = dry;
    // Takes out the "-n", the second word, so the real edit is the very command that was just
    // previewed.
    real.erase(real.begin() + 1);
    ASSERT_EQ(run_cli(real).status, 0);
    // The patched old file against the really edited one. They differ if the dry run showed
    // another edit than the one made, or showed it in a form that patch reads otherwise, for
    // instance without the mark for a missing last line feed.
    EXPECT_EQ(grelm_tool::escaped(file_bytes(patched.path() + ".out")),
              grelm_tool::escaped(file_bytes(edited.path())))
        << diff.out;
    // The hunks are diff(1)'s own, merged where their context meets.
    std::string diffed = patched.path() + ".diff";
    // The -a option makes diff treat a file with a NUL byte as text, where it would otherwise say
    // only that the files differ. tail drops the first two lines, the header with names and times,
    // which cannot match.
    std::string compare =
        "diff -a -u " + patched.path() + " " + edited.path() + " | tail -n +3 > " + diffed;
    // A pipeline's status is that of its last command, here tail. diff itself exits with 1 when
    // the files differ, as they do in every row, and that would fail this check if diff stood
    // alone.
    ASSERT_EQ(system(compare.c_str()), 0);
    // Cuts the command's own two header lines too: the search finds the line feed before the first
    // "@@", and adding one starts the text at the hunk itself.
    EXPECT_EQ(diff.out.substr(diff.out.find("\n@@") + 1), file_bytes(diffed));
    // These two files were made by the shell commands, under names that no TempFile object holds,
    // so they are removed by hand.
    unlink(diffed.c_str());
    unlink((patched.path() + ".out").c_str());
  }
}

// A file of many read chunks: lines found by searching each chunk whole,
// numbered by counting across chunks, edited where they stand.
TEST(GrelmEntryEdit, AFileOfManyReadChunks) {
  // Three versions of the file are built side by side: as written at first, after remove --all of
  // "leaver", and after the add of "newcomer". The expected messages are gathered in the same
  // loop, so their line numbers come from the loop's own count.
  std::string before, removed, added;
  std::string expected_remove, expected_add;
  for (int i = 1; i <= 30000; ++i) {
    std::string line = "group" + std::to_string(i) + ":user" + std::to_string(i);
    bool team = i % 7000 == 0;
    // None of the three is a multiple of 7000, so the user to remove is on ordinary lines, one
    // near the start, one past the middle and one just before the end.
    bool listed = i == 4001 || i == 17777 || i == 29999;
    if (team) line = "team:lead" + std::to_string(i) + (i == 7000 ? "\r" : "");
    if (listed) line += ",leaver";
    before += line + "\n";
    // ",leaver" has seven characters, so "group4001:user4001,leaver" goes back to
    // "group4001:user4001". Each of these lines keeps its own user, so none of them is dropped and
    // the count of lines stays 30000.
    std::string without = listed ? line.substr(0, line.size() - 7) : line;
    removed += without + "\n";
    if (listed) {
      expected_remove += "%:" + std::to_string(i) + ": removed \"leaver\" from \"group" +
                         std::to_string(i) + "\"\n";
    }
    // Built from the line with "leaver" still on it, since the add is the first edit and runs over
    // the file as it was written.
    added += line + (i == 14000 ? ",newcomer" : "") + "\n";
  }
  expected_add = "%:14000: added \"newcomer\" to \"team\"\n";
  TempFile file(before);
  CliRun add = run_cli({"add", "-f", file.path(), "team", "newcomer"});
  EXPECT_EQ(add.out, with_path(expected_add, file.path(), '%'));
  // Compared inside EXPECT_TRUE, so that a failure does not print two files of 30000 lines.
  EXPECT_TRUE(file_bytes(file.path()) == added);
  // Undoes the add and must bring back the very first bytes. The next step relies on that, because
  // `removed` was built without the newcomer.
  CliRun remove = run_cli({"remove", "-f", file.path(), "team", "newcomer"});
  EXPECT_EQ(remove.status, 0);
  EXPECT_TRUE(file_bytes(file.path()) == before);
  remove = run_cli({"remove", "-f", file.path(), "--all", "leaver"});
  EXPECT_EQ(remove.out, with_path(expected_remove, file.path(), '%'));
  EXPECT_TRUE(file_bytes(file.path()) == removed);
  CliRun fresh = run_cli({"add", "--create", "-f", file.path(), "last", "x"});
  EXPECT_EQ(fresh.out,
            with_path("%:30001: new line for \"last\"\n%:30001: added \"x\" to \"last\"\n",
                      file.path(), '%'));
}

// The vector searches that the planner uses, against a plain scan, over
// text dense in near misses and at every alignment.
TEST(GrelmEntryEditSearch, LineStartsAndLineFeedsAgreeWithAPlainScan) {
  // A fixed seed, so the 300 texts are the same on each run and a failure can be repeated.
  std::mt19937 random(7);
  // Pieces that join into matches and near matches: "gr" and "x" fall short of "grp:", "grp" and
  // ":" make it up from two pieces, and "grp:" behind an "x" is the right text but not at the
  // start of a line.
  const char* pieces[] = {"\n", "g", "gr", ":", "grp:", "\ngrp", "x", "grp"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (size_t n = random() % 80; n > 0; --n) text += pieces[random() % std::size(pieces)];
    // Three heads in turn. The last has no colon, so it matches at the start of any line that
    // begins with "grp", whatever follows.
    std::string head = round % 3 == 0 ? "g:" : round % 3 == 1 ? "grp:" : "grp";
    const char* data = text.data();
    const char* end = data + text.size();
    size_t feeds = 0;
    // The end itself is tried too. It starts a line when the text is empty or ends in a line feed,
    // and there is nothing left there to find.
    for (size_t from = 0; from <= text.size(); ++from) {
      // The search is started only at the beginning of a line, as this test does not say what it
      // gives from the middle of one.
      if (from > 0 && text[from - 1] != '\n') continue;  // `from` starts a line
      size_t want = std::string::npos;
      for (size_t at = from; at < text.size() && want == std::string::npos; ++at) {
        // The plain scan takes the first place at or after `from` that starts a line and holds the
        // head. compare stops at the end of the text, so a head cut short there is no match: "gr"
        // at the end is not "grp".
        if ((at == 0 || text[at - 1] == '\n') && text.compare(at, head.size(), head) == 0) {
          want = at;
        }
      }
      const char* got = grelm_tool::find_line_start(data, data + from, end, head);
      // A null result means not found and is turned into npos, the value that the plain scan keeps
      // when it finds nothing. Otherwise both are offsets from the start of the text, not from
      // `from`.
      ASSERT_EQ(got ? static_cast<size_t>(got - data) : std::string::npos, want)
          << grelm_tool::escaped(text) << " from " << from << " head " << head;
    }
    for (char c : text) feeds += c == '\n';
    // Counted over the whole text, the empty one included, where the count must be 0.
    ASSERT_EQ(grelm_tool::count_line_feeds(data, end), feeds);
  }
}

TEST(GrelmEntryEdit, UsageErrors) {
  // Each row breaks one rule of the command line: too few names (add needs a group and a user,
  // rename two names), too many (delete takes one group, rename no third name), or an option that
  // the command does not take, such as --all with add, --dry-run with groups, or --create with
  // remove. "set" alone is wrong, but "set g" would not be: with no user it acts as delete.
  const std::vector<std::string> wrong[] = {{"add"},
                                            {"add", "g"},
                                            {"remove", "g"},
                                            {"remove", "--all"},
                                            {"members"},
                                            {"add", "--all", "g", "u"},
                                            {"groups", "--dry-run", "u"},
                                            {"members", "-a", "g"},
                                            {"check", "-n"},
                                            {"set"},
                                            {"delete"},
                                            {"delete", "g", "h"},
                                            {"rename", "g"},
                                            {"rename", "g", "h", "i"},
                                            {"rename", "--create", "g", "h"},
                                            {"delete", "--merge", "g"},
                                            {"remove", "--create", "g", "u"}};
  for (const auto& words : wrong) {
    CliRun run = run_cli(words);
    EXPECT_EQ(run.status, 2) << words[0];
    // Only the start of the usage text is looked for, so the wording around it can change. It
    // belongs on the error output, and the check after this one sees that none of it goes to the
    // normal output.
    EXPECT_NE(run.err.find("Usage: grelm-entry"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  CliRun help = run_cli({"--help"});
  // Asked for with --help, the usage goes to the normal output. The pieces are matched as they are
  // printed: the one with "[--merge]" runs over a line break and its indent, so wrapping that
  // usage line in another way means changing it here as well.
  for (const char* line : {"grelm-entry add [--file PATH] [--dry-run [--exit-code]] [--json]",
                           "[--create [--mode MODE] [--owner USER] [--group GROUP]] GROUP USER...",
                           "GROUP USER... | --all USER...",
                           "grelm-entry members [--file PATH] [--json] GROUP...",
                           "[--create [--mode MODE] [--owner USER] [--group GROUP]] GROUP [USER...]",
                           "[--merge]\n           GROUP NEW",
                           "--dry-run"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace grelm_test
