// SPDX-License-Identifier: Apache-2.0
#include "cli/help_command.h"

#include <string_view>

#include "cli/commands.h"
#include "cli/mistyped.h"
#include "cli/options.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// Prints help out of the tables behind commands() and option_texts(), so a new entry there shows
// up without a change here. Without a name, help_command prints the usage lines of all commands,
// their summaries, the shared texts and the options that at least one of them takes; with a name,
// that command's synopsis, help and options. Both ways go through print_synopsis and
// print_options.
constexpr char kAbout[] =
    "Shows what the group file says, as the grelm_entry library reads it, and\n"
    "changes it safely.\n";

constexpr char kEditing[] =
    "The commands that change the file change only what they name, print one\n"
    "line per change (PATH:LINE: TEXT), and replace the file whole by rename,\n"
    "locked against other editors, so that a web server reading it never sees\n"
    "half of it.\n";

constexpr char kExitStatus[] =
    "Exit status: 0 when every user is in a group (groups), there is no warning\n"
    "(check), every group has a member (members), or the change is made or\n"
    "needs nothing; 1 otherwise, and for a change a refusal with nothing\n"
    "written; 2 when the file cannot be read, written or locked, or changed\n"
    "while being edited (the old file stays), or the command line is wrong; 3\n"
    "when a change put the new file in place but a step after that failed (the\n"
    "message says which).\n";

// A command's usage lines, the first after `*lead`, the rest lined up.
void print_synopsis(const Command& command, const char** lead, FILE* to) {
  // Each synopsis must end in a line feed. Without one, find gives npos, npos + 1 wraps to 0, and
  // the loop would take nothing off and never end.
  for (std::string_view lines = command.synopsis; !lines.empty();) {
    std::string_view line = lines.substr(0, lines.find('\n') + 1);
    // A string_view has no terminating null, so the precision bounds what is printed; the line
    // feed is part of `line`.
    fprintf(to, "%s%.*s", *lead, static_cast<int>(line.size()), line.data());
    lines.remove_prefix(line.size());
    *lead = "       ";
  }
}

void print_options(unsigned taken, FILE* out) {
  fputs("\nOptions:\n", out);
  for (const OptionText& option : option_texts()) {
    // A bit of 0 marks an option shown for every command. With `taken` 5, options of bit 1 and 4
    // are printed and one of bit 2 is not.
    if (option.bit == 0 || (taken & option.bit) != 0) fputs(option.help, out);
  }
}

}  // namespace

void print_usage(FILE* to) {
  const char* lead = "Usage: ";
  // One `lead` serves all the commands, so "Usage: " stands before the first line alone and seven
  // spaces, the same width, before the rest.
  for (const Command& command : commands()) print_synopsis(command, &lead, to);
  fprintf(to, "%sgrelm-entry --help | --version\n", lead);
}

int help_command(const char* name, FILE* out, FILE* err) {
  if (name == nullptr) {
    print_usage(out);
    fprintf(out, "\n%s\nCommands:\n", kAbout);
    unsigned taken = 0;
    for (const Command& command : commands()) {
      fprintf(out, "  %s%s%s\n      %s\n", command.name, *command.words != '\0' ? " " : "",
              command.words, command.summary);
      // The union of the commands' bits lets print_options, called after the loop, list a shared
      // option once.
      taken |= command.options;
    }
    fprintf(out, "\n%s", kEditing);
    print_options(taken, out);
    fprintf(out, "\n%s", kExitStatus);
    return 0;
  }
  const Command* command = find_command(name);
  if (command == nullptr) return one_line_usage_error(err, unknown_command(name));
  const char* lead = "Usage: ";
  print_synopsis(*command, &lead, out);
  fprintf(out, "\n%s", command->help);
  print_options(command->options, out);
  return 0;
}

}  // namespace grelm_tool
