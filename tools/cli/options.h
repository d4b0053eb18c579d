// SPDX-License-Identifier: Apache-2.0
// The command line's options, parsed once for every command; each command
// says which of them it takes (commands.h).
#ifndef GRELM_TOOLS_CLI_OPTIONS_H
#define GRELM_TOOLS_CLI_OPTIONS_H

#include <span>
#include <string>

namespace grelm_tool {

// One bit per option that only some commands take.
inline constexpr unsigned kDryRunOption = 1u << 0;
inline constexpr unsigned kAllOption = 1u << 1;
inline constexpr unsigned kBreakHardLinksOption = 1u << 2;
inline constexpr unsigned kYesOption = 1u << 3;
inline constexpr unsigned kCreateOption = 1u << 4;
inline constexpr unsigned kMergeOption = 1u << 5;
inline constexpr unsigned kJsonOption = 1u << 6;
inline constexpr unsigned kReaderOption = 1u << 7;
inline constexpr unsigned kWaitOption = 1u << 8;
inline constexpr unsigned kFromHtgroupOption = 1u << 9;
inline constexpr unsigned kVerboseOption = 1u << 10;
inline constexpr unsigned kNamesOption = 1u << 11;
// The editing commands' results a program reads.
inline constexpr unsigned kDiffOption = 1u << 20;
inline constexpr unsigned kExitCodeOption = 1u << 21;
inline constexpr unsigned kAbsentOkOption = 1u << 22;
// What a file that --create makes is born with.
inline constexpr unsigned kNewFileOptions = 1u << 12;
inline constexpr unsigned kContentOnlyOption = 1u << 13;
inline constexpr unsigned kAuditNoteOption = 1u << 14;
inline constexpr unsigned kFromOption = 1u << 26;  // import --from FILE
inline constexpr unsigned kPlanOption = 1u << 15;

struct CommandOptions {
  bool err_at_terminal = false;  // standard error is a terminal
  const char* file = nullptr;  // --file; null for the fixed path
  bool dry_run = false;
  bool all = false;
  bool break_hard_links = false;
  bool yes = false;
  bool create = false;
  bool merge = false;
  bool json = false;
  std::string reader = "www-data";  // --reader: the web server's user
  bool reader_given = false;
  int wait_seconds = -1;            // --wait; negative for the default
  std::string from_htgroup;         // --from-htgroup FILE
  std::string from;                 // --from FILE
  bool verbose = false;             // check: every line of a long list
  const char* names = nullptr;      // list --names PREFIX; null without
  bool diff = false;                // --diff
  bool exit_code = false;           // --exit-code
  bool absent_ok = false;           // --absent-ok
  // --mode, --owner, --group, as given; null where not.
  const char* mode = nullptr;
  const char* owner = nullptr;
  const char* group = nullptr;
  bool content_only = false;  // --content-only: check the lines, not who can read them
  std::string audit_note;     // --audit-note TEXT
  const char* plan = nullptr;  // apply --plan FILE; null for standard input
};

// An option as the refusal of a misplaced one names it and as help
// describes it.
struct OptionText {
  unsigned bit;      // 0: every command takes it
  const char* name;  // "--dry-run"
  const char* help;  // its lines in the help, each "  -n, --dry-run  ...\n"
};

// Every option, in the order the help lists them.
std::span<const OptionText> option_texts();

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_CLI_OPTIONS_H
