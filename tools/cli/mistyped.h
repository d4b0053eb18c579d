// SPDX-License-Identifier: Apache-2.0
// What the command says of a word it does not know, a command's name or an
// option's: one line, the closest names it has, and where to look, rather
// than every command's usage.
#ifndef GRELM_TOOLS_CLI_MISTYPED_H
#define GRELM_TOOLS_CLI_MISTYPED_H

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace grelm_tool {

// "unknown command "ad"; did you mean "add"? (grelm-entry help lists the
// commands)".
std::string unknown_command(std::string_view word);

// The first of the `argc` words at `argv` (the program's name first) that
// looks like an option and is none of `entries` (ended by a null long
// name), as typed without a value: "--dryrun", "-x". Nothing where every
// one is known.
std::optional<std::string> first_unknown_option(int argc, char** argv,
                                                const GOptionEntry* entries);

// "unknown option --dryrun; did you mean --dry-run? (grelm-entry help add
// lists its options)", where `command` is the command named, or null.
std::string unknown_option(const std::string& option, const GOptionEntry* entries,
                           const char* command);

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_MISTYPED_H
