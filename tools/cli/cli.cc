// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help_command.h"
#include "cli/mistyped.h"
#include "cli/options.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// "A", "A and B", "A, B and C".
std::string names_list(const std::vector<std::string>& names) {
  std::string out;
  // The test for the first name comes before the test for the last, so a single name, which is
  // both, gets no " and ".
  for (size_t i = 0; i < names.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return out;
}

// The first option given that `command` does not take, with the commands
// that do.
std::string misplaced_option(const Command& command, unsigned given) {
  // Goes by the order of the option table, not of the command line, so with several misplaced
  // options the one named need not be the one typed first.
  for (const OptionText& option : option_texts()) {
    if ((given & option.bit) == 0 || (command.options & option.bit) != 0) continue;
    // Gathered from the command table's own masks, so the message follows when a command starts or
    // stops taking an option. For kAbsentOkOption the takers are "remove and delete".
    std::vector<std::string> takers;
    for (const Command& other : commands()) {
      if ((other.options & option.bit) != 0) takers.push_back(other.name);
    }
    return std::string(option.name) + " is for " + names_list(takers);
  }
  return "";
}

// --wait's SECONDS: a whole number, 0 for no wait.
// The longest wait that --wait takes: its milliseconds fit an int.
constexpr long kLongestWaitSeconds = INT_MAX / 1000;

bool parse_seconds(const char* text, int* seconds) {
  // strtol reports overflow only through errno and does not clear it, so an old value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  // `end == text` catches a text with no digits, and the test of `*end` catches a tail, as in
  // "10s". With a 32-bit int the limit is 2147483, so 2147484 is refused. `*seconds` is untouched
  // on refusal.
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > kLongestWaitSeconds) {
    return false;
  }
  *seconds = static_cast<int>(value);
  return true;
}

}  // namespace

int run(int argc, char** argv, FILE* out, FILE* err, bool err_at_terminal) {
  // Null means that the option was not given. GLib allocates each string it stores here, and the
  // calls of g_free at the end release them.
  gchar* file = nullptr;
  gchar* reader = nullptr;
  gchar* wait = nullptr;
  gchar* from_htgroup = nullptr;
  gchar* from = nullptr;
  gchar* names = nullptr;
  gchar *mode = nullptr, *owner = nullptr, *group = nullptr;
  gboolean content_only = FALSE;
  gchar* audit_note = nullptr;
  gchar* plan = nullptr;
  // These have to be gboolean, which is int-sized: the parser writes through the pointers in
  // `entries`, and a bool would be too small for it.
  gboolean help = FALSE, version = FALSE, dry_run = FALSE, all = FALSE, break_links = FALSE,
           yes = FALSE, create = FALSE, merge = FALSE, json = FALSE, verbose = FALSE;
  gboolean diff = FALSE, exit_code = FALSE, absent_ok = FALSE;
  const GOptionEntry entries[] = {
      {"file", 'f', 0, G_OPTION_ARG_FILENAME, &file, "read PATH", "PATH"},
      {"dry-run", 'n', 0, G_OPTION_ARG_NONE, &dry_run, "print the change", nullptr},
      {"all", 'a', 0, G_OPTION_ARG_NONE, &all, "off every line", nullptr},
      {"break-hard-links", 0, 0, G_OPTION_ARG_NONE, &break_links, "replace all the same", nullptr},
      {"yes", 'y', 0, G_OPTION_ARG_NONE, &yes, "write without asking", nullptr},
      {"create", 0, 0, G_OPTION_ARG_NONE, &create, "make the group", nullptr},
      {"merge", 0, 0, G_OPTION_ARG_NONE, &merge, "onto an existing group", nullptr},
      {"json", 0, 0, G_OPTION_ARG_NONE, &json, "JSON Lines", nullptr},
      {"reader", 0, 0, G_OPTION_ARG_STRING, &reader, "the web server's user", "USER"},
      {"wait", 0, 0, G_OPTION_ARG_STRING, &wait, "wait for the lock", "SECONDS"},
      {"from-htgroup", 0, 0, G_OPTION_ARG_FILENAME, &from_htgroup, "convert FILE", "FILE"},
      {"from", 0, 0, G_OPTION_ARG_FILENAME, &from, "put FILE in place", "FILE"},
      {"verbose", 'v', 0, G_OPTION_ARG_NONE, &verbose, "every line", nullptr},
      {"names", 0, 0, G_OPTION_ARG_STRING, &names, "the names with PREFIX", "PREFIX"},
      {"diff", 0, 0, G_OPTION_ARG_NONE, &diff, "print the edit's diff", nullptr},
      {"exit-code", 0, 0, G_OPTION_ARG_NONE, &exit_code, "exit 4 on a change", nullptr},
      {"absent-ok", 0, 0, G_OPTION_ARG_NONE, &absent_ok, "absent is done", nullptr},
      {"mode", 0, 0, G_OPTION_ARG_STRING, &mode, "a new file's mode", "MODE"},
      {"owner", 0, 0, G_OPTION_ARG_STRING, &owner, "a new file's owner", "USER"},
      {"group", 0, 0, G_OPTION_ARG_STRING, &group, "a new file's group", "GROUP"},
      {"content-only", 0, 0, G_OPTION_ARG_NONE, &content_only, "the lines alone", nullptr},
      {"audit-note", 0, 0, G_OPTION_ARG_STRING, &audit_note, "why, for the audit", "TEXT"},
      {"plan", 0, 0, G_OPTION_ARG_FILENAME, &plan, "the plan to apply", "FILE"},
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, "show help", nullptr},
      {"version", 'V', 0, G_OPTION_ARG_NONE, &version, "show the version", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* context = g_option_context_new(nullptr);
  // Help is ours, so that it goes to `out` and nothing calls exit().
  g_option_context_set_help_enabled(context, FALSE);
  g_option_context_add_main_entries(context, entries, nullptr);
  // The parser takes out what it reads; the rest are the words.
  std::vector<char*> words(argv, argv + argc);
  // The copy ends in a null as argv does. Parsing the copy leaves the caller's argv whole, and the
  // search for an unknown option below depends on that.
  words.push_back(nullptr);
  int count = argc;
  char** parsed = words.data();
  GError* error = nullptr;
  bool parsed_ok = g_option_context_parse(context, &count, &parsed, &error);
  // The parser leaves the "--" that ends the options among the words.
  for (int i = 1; parsed_ok && i < count; ++i) {
    if (strcmp(parsed[i], "--") != 0) continue;
    // The range runs one past `count` so that the closing null moves too. For `add -- -x bob`, `i`
    // is 2 and `count` 5: "-x", "bob" and the null each move down one place, and `count` becomes
    // 4.
    std::copy(parsed + i + 1, parsed + count + 1, parsed + i);
    --count;
    break;
  }
  g_option_context_free(context);

  CommandOptions options;
  options.err_at_terminal = err_at_terminal;
  options.file = file;
  options.dry_run = dry_run;
  options.all = all;
  options.break_hard_links = break_links;
  options.yes = yes;
  options.create = create;
  options.merge = merge;
  options.json = json;
  if (reader != nullptr) options.reader = reader;
  // options.reader has a value even when none was given, so run_check needs this flag to refuse a
  // --reader that could have no effect.
  options.reader_given = reader != nullptr;
  if (from_htgroup != nullptr) options.from_htgroup = from_htgroup;
  if (from != nullptr) options.from = from;
  options.verbose = verbose;
  options.names = names;
  options.diff = diff;
  options.exit_code = exit_code;
  options.absent_ok = absent_ok;
  options.mode = mode;
  options.owner = owner;
  options.group = group;
  options.content_only = content_only;
  if (audit_note != nullptr) options.audit_note = audit_note;
  options.plan = plan;
  // One bit set for what was given, to hold against the mask of the command. --mode, --owner and
  // --group share kNewFileOptions; --file, --help and --version have no bit here, so
  // misplaced_option never refuses them. Strings are tested by pointer, so an empty value still
  // counts as given.
  unsigned given = (dry_run ? kDryRunOption : 0) | (all ? kAllOption : 0) |
                   (break_links ? kBreakHardLinksOption : 0) | (yes ? kYesOption : 0) |
                   (create ? kCreateOption : 0) | (merge ? kMergeOption : 0) |
                   (json ? kJsonOption : 0) | (reader ? kReaderOption : 0) |
                   (wait ? kWaitOption : 0) | (from_htgroup ? kFromHtgroupOption : 0) |
                   (verbose ? kVerboseOption : 0) | (names ? kNamesOption : 0) |
                   (mode || owner || group ? kNewFileOptions : 0) |
                   (content_only ? kContentOnlyOption : 0) |
                   (audit_note ? kAuditNoteOption : 0);
  given |= (diff ? kDiffOption : 0) | (exit_code ? kExitCodeOption : 0) |
           (absent_ok ? kAbsentOkOption : 0);
  given |= from ? kFromOption : 0;
  given |= plan ? kPlanOption : 0;
  // Null both for no command and for an unknown one; the branches below tell the two apart by
  // `count`.
  const Command* command = parsed_ok && count >= 2 ? find_command(parsed[1]) : nullptr;
  int status;
  std::optional<std::string> unknown;
  // Looks through the untouched argv. Where it finds no option to name, `unknown` stays empty and
  // GLib's own message is printed with the usage.
  if (!parsed_ok && error->code == G_OPTION_ERROR_UNKNOWN_OPTION) {
    unknown = first_unknown_option(argc, argv, entries);
  }
  if (unknown) {
    // A mistyped word is answered in one line, not with every usage.
    const char* named = nullptr;
    // The parse failed, so there is no trusty parsed[1]; the first argument that is a command's
    // name stands for the command meant.
    for (int i = 1; i < argc && named == nullptr; ++i) {
      if (const Command* found = find_command(argv[i])) named = found->name;
    }
    status = one_line_usage_error(err, unknown_option(*unknown, entries, named));
    g_error_free(error);
  } else if (!parsed_ok) {
    status = usage_error(err, error->message);
    g_error_free(error);
  } else if (help) {
    // Comes before the checks of the command, so --help works with no command, and after an
    // unknown one gives the general help.
    status = help_command(command != nullptr ? command->name : nullptr, out, err);
  } else if (version) {
    fprintf(out, "grelm-entry %s\n", GRELM_VERSION);
    status = 0;
  } else if (count < 2) {
    status = usage_error(err, "a command is needed");
  } else if (command == nullptr) {
    // From here on `command` is set, which misplaced_option and the run below rely on.
    status = one_line_usage_error(err, unknown_command(parsed[1]));
  } else if (std::string refused = misplaced_option(*command, given); !refused.empty()) {
    status = usage_error(err, refused);
  } else if (exit_code && !dry_run) {
    status = usage_error(err, "--exit-code goes with --dry-run");
  } else if (wait != nullptr && !parse_seconds(wait, &options.wait_seconds)) {
    // The value of --wait is parsed only once the command is known to take it, and this test is
    // also what fills options.wait_seconds.
    status = usage_error(err, "--wait needs a whole number of seconds from 0 to " +
                                  std::to_string(kLongestWaitSeconds) + ", not " + quoted(wait));
  } else {
    // `count` is at least 2 here, so the range is valid, and empty when nothing follows the
    // command.
    status = command->run({options, std::vector<std::string>(parsed + 2, parsed + count), out,
                           err});
  }
  // Only after the command has run: `options` still points at some of these strings, such as file,
  // names and plan. g_free takes null, so options not given need no test.
  g_free(file);
  g_free(reader);
  g_free(wait);
  g_free(from_htgroup);
  g_free(from);
  g_free(names);
  g_free(mode);
  g_free(owner);
  g_free(group);
  g_free(audit_note);
  g_free(plan);
  return status;
}

}  // namespace grelm_tool
