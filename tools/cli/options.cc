// SPDX-License-Identifier: Apache-2.0
#include "cli/options.h"

#include "grelm_group_file_path.h"

namespace grelm_tool {
namespace {

// Ties each option's spelling and help text to the bit by which a command says that it takes the
// option. The table holds text alone: the parsed values live in CommandOptions, and option_texts()
// hands the rows out in the order in which help lists them. Bit 0 marks what every command takes.
// --mode, --owner and --group share kNewFileOptions, so a command takes all three or none. Each
// help text brings its own line feeds and starts its descriptions at column 19, counted from 0; an
// option too long for that, such as --break-hard-links, has a line to itself.
const OptionText kOptionTexts[] = {
    // The path the build was given, which the lookup reads.
    {0, "--file", "  -f, --file=PATH  use PATH instead of " GRELM_GROUP_FILE_PATH "\n"},
    {kDryRunOption, "--dry-run",
     "  -n, --dry-run    print the change as a unified diff and write nothing\n"},
    {kAllOption, "--all", "  -a, --all        remove: off every line of the file\n"},
    {kBreakHardLinksOption, "--break-hard-links",
     "  --break-hard-links\n"
     "                   replace a file that has other hard links, which keep the\n"
     "                   old contents\n"},
    {kYesOption, "--yes", "  -y, --yes        write without asking\n"},
    {kCreateOption, "--create",
     "  --create         add, set: make the group's first line (and the file) if\n"
     "                   there is none\n"},
    {kMergeOption, "--merge",
     "  --merge          rename: onto a group that has lines already, each user\n"
     "                   in it once\n"},
    {kJsonOption, "--json",
     "  --json           print JSON Lines, one object per user, group, change or\n"
     "                   diagnostic, all on standard output\n"},
    {kReaderOption, "--reader",
     "  --reader=USER    check: the web server's user, who must be able to read\n"
     "                   the file (default www-data)\n"},
    {kWaitOption, "--wait",
     "  --wait=SECONDS   how long to wait for another editor's lock (default 30)\n"},
    {kFromHtgroupOption, "--from-htgroup",
     "  --from-htgroup=FILE\n"
     "                   import: the file to convert\n"},
    {kFromOption, "--from",
     "  --from=FILE      import: a file in this format to put in the file's place\n"},
    {kVerboseOption, "--verbose",
     "  -v, --verbose    check: name every line of a group or user on many lines\n"},
    {kNamesOption, "--names",
     "  --names=PREFIX   list: only the names of the groups that start with PREFIX,\n"
     "                   one a line, at most 1000, for completion\n"},
    {kDiffOption, "--diff",
     "  --diff           after the edit, print the unified diff of what was written\n"},
    {kExitCodeOption, "--exit-code",
     "  --exit-code      exit 4 where a dry run would change something\n"},
    {kAbsentOkOption, "--absent-ok",
     "  --absent-ok      remove, delete: no line for the group, or no file, is\n"
     "                   nothing to change\n"},
    {kNewFileOptions, "--mode",
     "  --mode=MODE      add, set: with --create, a new file's octal mode (default\n"
     "                   0644); no set-id, sticky or world-writable bits\n"},
    {kNewFileOptions, "--owner",
     "  --owner=USER     add, set: with --create, a new file's owner\n"},
    {kNewFileOptions, "--group",
     "  --group=GROUP    add, set: with --create, a new file's group\n"},
    {kContentOnlyOption, "--content-only",
     "  --content-only   check: the lines alone, not who can read the file, for a\n"
     "                   copy checked before it is put in place; --file - reads\n"
     "                   standard input so\n"},
    {kAuditNoteOption, "--audit-note",
     "  --audit-note=TEXT\n"
     "                   the commands that change the file: TEXT, why (a ticket), in\n"
     "                   the change's audit record\n"},
    {kPlanOption, "--plan",
     "  --plan=FILE      apply: read the plan from FILE, not standard input\n"},
    {0, "--help", "  -h, --help       show this help and exit\n"},
    {0, "--version", "  -V, --version    show the version and exit\n"},
};

}  // namespace

// Gives a view of the static table, not a copy: it stays valid for the whole run, and its length
// follows the array, so a new row needs no count changed. A bit does not always lead to one row,
// as kNewFileOptions stands in three; tell those apart by name.
std::span<const OptionText> option_texts() { return kOptionTexts; }

}  // namespace grelm_tool
