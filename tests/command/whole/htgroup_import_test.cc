// SPDX-License-Identifier: Apache-2.0
// import --from-htgroup reads each line as the web server's group file
// module does: a line per group, joined where a backslash ends a line,
// trimmed of white space at both ends (isspace() in the C locale: blank,
// tab, line feed, vertical tab, form feed, carriage return), a comment
// where it then starts with "#", the group's name up to the first colon,
// trimmed of white space at its end, with every colon after it skipped,
// then words: white space skipped, a
// word in double or single quotes up to its closing quote or the line's
// end, in which a backslash before that quote or before a backslash is
// dropped, any other word up to white space, in which a backslash before
// a backslash is dropped. The table gives the group file that the command
// writes, or that it refuses (its wording aside).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli_runner.h"
#include "edit_files.h"

namespace grelm_test {
namespace {

using namespace std::string_literals;

struct HtgroupCase {
  const char* what;
  std::string htgroup;
  std::optional<std::string> written;  // nullopt: refused, and nothing written
};

// `count` groups g0, g1, ... each listing the user u0, u1, ... of its number.
std::string many_groups(int count, const char* end) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "g" + std::to_string(i) + ": u" + std::to_string(i) + end;
  }
  return text;
}

TEST(GrelmEntryImportReading, ReadsEachLineAsTheWebServerDoes) {
  const std::string many = many_groups(1000, "\n");
  std::string many_written;
  for (int i = 0; i < 1000; ++i) {
    many_written += "g" + std::to_string(i) + ":u" + std::to_string(i) + "\n";
  }
  // Bytes that make a line `short_by` bytes short of the longest that the
  // server reads.
  auto longest = [](size_t short_by) { return std::string((16u << 20) - short_by, 'b'); };
  const std::string half(8u << 20, 'a');
  const HtgroupCase cases[] = {
      // White space, as isspace() has it.
      {"blanks", "admins: alice bob\n", "admins:alice,bob\n"},
      {"tabs between and around words", "admins:\talice\t\tbob\t\n", "admins:alice,bob\n"},
      {"a tab after the colon alone", "admins:\talice\n", "admins:alice\n"},
      {"vertical tabs, form feeds and carriage returns", "admins: alice\vbob\fcarol\rdave\n",
       "admins:alice,bob,carol,dave\n"},
      {"white space around the line", " \t\v admins: alice \t\r\n", "admins:alice\n"},
      {"bytes that are no white space in the C locale",
       "admins: a\xc2\xa0"
       "b c\x85"
       "d\n",
       "admins:a\xc2\xa0"
       "b,c\x85"
       "d\n"},
      // The group's name and its colons.
      {"several colons", "admins::: alice\n", "admins:alice\n"},
      {"white space before the colon", "admins \t: alice\nadmins: bob\n", "admins:alice,bob\n"},
      {"white space inside the name", "web staff: alice\n", "web staff:alice\n"},
      {"no blank after the colon", "admins:alice\n", "admins:alice\n"},
      {"a comment after white space", "  # admins: mallory\nadmins: alice\n", "admins:alice\n"},
      {"a group on two lines, a member on both",
       "admins: alice bob\nstaff: carol\nadmins: bob dave\n",
       "admins:alice,bob,dave\nstaff:carol\n"},
      // Quotes.
      {"double and single quotes", "admins: \"alice\" 'bob'\n", "admins:alice,bob\n"},
      {"a quoted word with a blank inside", "admins: \"john smith\"\n", "admins:john smith\n"},
      {"a quote that only starts a word", "admins: o'neil\n", "admins:o'neil\n"},
      {"a word just after a closing quote", "admins: \"alice\"bob\n", "admins:alice,bob\n"},
      {"an empty quoted word", "admins: \"\" alice ''\n", "admins:alice\n"},
      {"the other quote inside quotes", "admins: \"o'neil\" 'say\"so'\n",
       "admins:o'neil,say\"so\n"},
      {"an escaped quote inside quotes", "admins: 'o\\'neil' \"a\\\"b\"\n", "admins:o'neil,a\"b\n"},
      {"an escaped other quote is kept whole", "admins: 'a\\\"b'\n", "admins:a\\\"b\n"},
      {"an unterminated quote runs to the line's end", "admins: bob \"alice\n",
       "admins:bob,alice\n"},
      {"an unterminated quote at the file's end", "admins: bob 'alice", "admins:bob,alice\n"},
      {"an unterminated quote ending in a backslash", "admins: bob \"alice\\",
       "admins:bob,alice\\\n"},
      {"an unterminated quote ending in an escaped quote", "admins: \"ali\\\"\n", "admins:ali\"\n"},
      // Backslashes.
      {"a domain user", "admins: DOMAIN\\alice\n", "admins:DOMAIN\\alice\n"},
      {"a doubled backslash outside quotes", "admins: DOMAIN\\\\alice\n", "admins:DOMAIN\\alice\n"},
      {"a doubled backslash inside quotes", "admins: \"DOMAIN\\\\alice\" 'x\\\\y'\n",
       "admins:DOMAIN\\alice,x\\y\n"},
      {"a lone backslash inside quotes", "admins: 'DOMAIN\\alice'\n", "admins:DOMAIN\\alice\n"},
      {"three backslashes", "admins: a\\\\\\b\n", "admins:a\\\\b\n"},
      {"a backslash at a word's end", "admins: alice\\ bob\n", "admins:alice\\,bob\n"},
      {"a doubled backslash at a word's end", "admins: alice\\\\ bob\n", "admins:alice\\,bob\n"},
      {"an escaped backslash closing a quoted word", "admins: \"alice\\\\\" bob\n",
       "admins:alice\\,bob\n"},
      {"a backslash at the file's end, with no line feed", "admins: alice\\", "admins:alice\\\n"},
      // Joined lines.
      {"a backslash before the line feed joins the next line", "admins: alice\\\nbob\n",
       "admins:alicebob\n"},
      {"a joined line after a blank", "admins: alice \\\n  bob\n", "admins:alice,bob\n"},
      {"a joined line ending in a carriage return", "admins: alice\\\r\nbob\r\n",
       "admins:alicebob\n"},
      {"a doubled backslash before the line feed", "admins: alice\\\\\nbob\n",
       "admins:alice\\bob\n"},
      {"the backslash that a join leaves, then an empty line, joins again",
       "admins: a\\\\\n\nbob\n", "admins:abob\n"},
      {"a joined quoted word", "admins: \"john \\\nsmith\"\n", "admins:john smith\n"},
      {"the group's name joined", "adm\\\nins: alice\n", "admins:alice\n"},
      {"a joined comment hides the next line", "# old \\\nadmins: mallory\nstaff: bob\n",
       "staff:bob\n"},
      {"a joining backslash on the last line", "staff: bob\nadmins: alice \\\n",
       "staff:bob\nadmins:alice\n"},
      {"three lines joined", "admins: a\\\nb\\\nc d\n", "admins:abc,d\n"},
      // The file's ends and size.
      {"no line feed at the end", "admins: alice\nstaff: bob", "admins:alice\nstaff:bob\n"},
      {"a file of many short lines, over 8 KB", many, many_written},
      // The longest line that the server reads, measured as joined.
      {"the longest line, line feed and all", "h: " + longest(4) + "\n",
       "h:" + longest(4) + "\n"},
      {"the first line one byte longer", "h: " + longest(3) + "\n", std::nullopt},
      {"a last line as long with no line feed", "h: " + longest(3), "h:" + longest(3) + "\n"},
      {"a last line one byte longer with no line feed", "h: " + longest(2), std::nullopt},
      {"the longest line joined, each backslash and line end left out",
       "h: " + half + "\\\r\n" + longest(4 + half.size()) + "\n",
       "h:" + half + longest(4 + half.size()) + "\n"},
      {"a joined line one byte longer", "h: " + half + "\\\n" + longest(3 + half.size()) + "\n",
       std::nullopt},
      // The group file's rule for a user's number of lines.
      {"a user in four groups", "a: u\nb: u\nc: u\nd: u\n", "a:u\nb:u\nc:u\nd:u\n"},
      {"a user in five groups", "a: u\nb: u\nc: u\nd: u\ne: u\n", std::nullopt},
      {"a user four times in one group", "a: u u\na: u\na: 'u'\n", "a:u\n"},
      // Names that the group file cannot hold.
      {"a comma in a quoted word", "admins: 'a,b'\n", std::nullopt},
      {"a colon in a word", "admins: alice:x\n", std::nullopt},
  };
  for (const HtgroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempFile source(c.htgroup);
    const std::string target = dir / "group_auth";
    CliRun run = run_cli({"import", "-f", target, "--yes", "--from-htgroup", source.path()});
    if (c.written) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(file_bytes(target), *c.written) << run.err;
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
      EXPECT_EQ(file_bytes(target), "<missing>");
    }
  }
}

}  // namespace
}  // namespace grelm_test
