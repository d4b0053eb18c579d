// SPDX-License-Identifier: Apache-2.0
// The commands of `grelm-entry`, one entry each: how it is called, what
// its help says, which options it takes and what runs it. The command
// line, `help` and the usage message all read this one table.
#ifndef GRELM_TOOLS_CLI_COMMANDS_H
#define GRELM_TOOLS_CLI_COMMANDS_H

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace grelm_tool {

// What a command is run with: the options, and the words after its name.
struct Invocation {
  const CommandOptions& options;
  std::vector<std::string> words;
  FILE* out;
  FILE* err;
};

struct Command {
  const char* name;
  const char* words;     // what follows the name, for the list of commands
  const char* synopsis;  // its usage lines, each "grelm-entry NAME ...\n"
  const char* summary;   // what it does, in one line
  const char* help;      // `help NAME`: what it does, in full, with an example
  unsigned options;      // the option bits (options.h) it takes
  int (*run)(const Invocation&);
};

std::span<const Command> commands();

// The command named `name`, or null.
const Command* find_command(std::string_view name);

// "grelm-entry: MESSAGE" and the usage lines on `err`; returns 2.
int usage_error(FILE* err, const std::string& message);

// "grelm-entry: MESSAGE" alone, for a word mistyped; returns 2.
int one_line_usage_error(FILE* err, const std::string& message);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_COMMANDS_H
