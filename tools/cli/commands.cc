// SPDX-License-Identifier: Apache-2.0
#include "cli/commands.h"

#include <cerrno>
#include <cstring>

#include "access/reader_access.h"
#include "cli/apply_command.h"
#include "check/check.h"
#include "cli/check_command.h"
#include "cli/edit_command.h"
#include "cli/fix_command.h"
#include "cli/groups_command.h"
#include "cli/help_command.h"
#include "cli/import_command.h"
#include "cli/line_edit_commands.h"
#include "cli/list_command.h"
#include "cli/list_names_command.h"
#include "cli/members_command.h"
#include "cli/restore_command.h"
#include "cli/new_file_options.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// Carries over what the line edits share. `new_file` is not filled here: run_group_edit and
// run_group_change read it themselves because that can fail with a message, while assign and apply
// take none of the options behind it.
EditOptions edit_options(const CommandOptions& options) {
  EditOptions edit;
  edit.dry_run = options.dry_run;
  edit.break_hard_links = options.break_hard_links;
  // A negative number means that --wait was not given, and the default of EditOptions then stands.
  // 0 is a real value, no wait, so the test has to let it through.
  if (options.wait_seconds >= 0) edit.lock_wait_seconds = options.wait_seconds;
  edit.json = options.json;
  edit.diff = options.diff;
  edit.exit_code = options.exit_code;
  edit.absent_ok = options.absent_ok;
  edit.audit_note = options.audit_note;
  return edit;
}

// As in the other handlers, the words are counted before any work, and a wrong count returns the
// status 2 that usage_error gives.
int run_groups(const Invocation& call) {
  if (call.words.empty()) return usage_error(call.err, "groups needs at least one USER");
  return groups_command(call.options.file, call.words, call.options.json, call.out, call.err);
}

// Checks in one of two ways: the lines alone, for --content-only or piped input, or the lines and
// the file's place, which needs a reader. The choice reaches check_command as a null or a named
// reader.
int run_check(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "check takes no USER");
  const CommandOptions& options = call.options;
  // options.file is null when --file was not given, and strcmp must not see that.
  bool piped = options.file != nullptr && strcmp(options.file, "-") == 0;
  bool content_only = options.content_only || piped;
  // Tests reader_given and not options.reader, which holds a default: otherwise every content-only
  // check would be refused. When both --content-only and "-" are given, the message names "--file
  // -".
  if (content_only && options.reader_given) {
    return usage_error(call.err, std::string("--reader has nothing to check with ") +
                                     (piped ? "--file -" : "--content-only"));
  }
  if (!content_only) {
    // A mistyped reader would leave the file's access unchecked, and the
    // check clean.
    Reader reader;
    // Only ENOENT, no such user, ends the command here; on another error the check goes on with
    // the reader as named. The default reader is looked up in the same way as a given one.
    if (find_reader(options.reader, &reader) == ENOENT) {
      return usage_error(call.err, "--reader: no user " + quoted(options.reader) +
                                       " on this system; it names the web server's user");
    }
  }
  // With null, check_command also leaves out its look at the backup beside the file.
  return check_command(options.file, content_only ? nullptr : options.reader.c_str(),
                       options.json, options.verbose, call.out, call.err);
}

int run_members(const Invocation& call) {
  if (call.words.empty()) return usage_error(call.err, "members needs at least one GROUP");
  return members_command(call.options.file, call.words, call.options.json, call.out,
                         call.err);
}

int run_list(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "list takes no GROUP");
  // Tests the pointer, so any --names selects this branch, whatever its PREFIX. --json has to be
  // refused here because the mask of list allows both options and cannot say that they exclude
  // each other.
  if (call.options.names != nullptr) {
    if (call.options.json) return usage_error(call.err, "list --names prints no JSON");
    return list_names_command(call.options.file, call.options.names, call.out, call.err);
  }
  return list_command(call.options.file, call.options.json, call.out, call.err);
}

// add and remove: GROUP USER..., or remove --all USER...
int run_group_edit(const Invocation& call, EditKind kind, const char* name) {
  // Turns the words into one EditRequest for line_edit_command. `kind` decides how they are read,
  // and `name` is only for the message, since both kinds of remove share one name.
  EditRequest request;
  request.kind = kind;
  std::vector<std::string> words = call.words;
  // With --all there is no GROUP: every word is a user, and request.group stays empty. So `remove
  // --all mallory` has one user, while `remove mallory` is refused, its only word being taken for
  // a GROUP.
  if (kind != EditKind::kRemoveAll) {
    if (words.size() < 2) {
      return usage_error(call.err, std::string(name) + " needs a GROUP and at least one USER");
    }
    // `add admins alice bob` gives the group admins and the users alice and bob. The size check
    // above makes front() valid.
    request.group = words.front();
    words.erase(words.begin());
  } else if (words.empty()) {
    return usage_error(call.err, "remove --all needs at least one USER");
  }
  request.users = std::move(words);
  // Copied for both kinds, but it can be set only for add: run() refuses --create for a command
  // whose mask lacks it.
  request.create = call.options.create;
  EditOptions options = edit_options(call.options);
  // A non-empty text is the reason for refusal. This comes before line_edit_command, so a bad
  // --mode, --owner or --group ends the command before the edit begins.
  if (std::string why = read_new_file_access(call.options, &options.new_file); !why.empty()) {
    return usage_error(call.err, why);
  }
  return line_edit_command(call.options.file, std::move(request), options, call.out, call.err);
}

int run_add(const Invocation& call) { return run_group_edit(call, EditKind::kAdd, "add"); }

int run_remove(const Invocation& call) {
  // The one place where --all is read. add needs no test for it, because its mask lacks kAllOption
  // and run() has refused the option by then.
  return run_group_edit(call, call.options.all ? EditKind::kRemoveAll : EditKind::kRemove,
                        "remove");
}

// The counterpart of edit_options for the commands that replace the whole file. It carries `yes`,
// which the line edits do not have, and leaves out absent_ok and the access of a new file, which
// these commands do not take.
WholeFileOptions whole_file_options(const CommandOptions& options) {
  WholeFileOptions whole;
  whole.yes = options.yes;
  whole.dry_run = options.dry_run;
  whole.break_hard_links = options.break_hard_links;
  // As in edit_options, a negative number keeps the default and 0 is passed on.
  if (options.wait_seconds >= 0) whole.lock_wait_seconds = options.wait_seconds;
  whole.json = options.json;
  whole.diff = options.diff;
  whole.exit_code = options.exit_code;
  whole.audit_note = options.audit_note;
  // --json promises standard error nothing but a question or a usage.
  whole.progress_note = options.err_at_terminal && !options.json;
  return whole;
}

int run_edit(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "edit takes no word after it");
  // The mask of edit has no --dry-run, --json, --diff or --exit-code, so those fields are false
  // whenever this runs through run().
  return edit_command(call.options.file, whole_file_options(call.options), call.out, call.err);
}

int run_fix(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "fix takes no word after it");
  return fix_command(call.options.file, whole_file_options(call.options), call.out, call.err);
}

int run_import(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "import takes no word after it");
  const CommandOptions& options = call.options;
  // Exactly one source has to be named, and these two checks together see to it. The strings are
  // empty when their option was not given, so an empty FILE counts as none and gets the first
  // message.
  if (options.from_htgroup.empty() && options.from.empty()) {
    return usage_error(call.err, "import needs --from-htgroup FILE or --from FILE");
  }
  if (!options.from_htgroup.empty() && !options.from.empty()) {
    return usage_error(call.err, "import takes --from-htgroup FILE or --from FILE, not both");
  }
  bool htgroup = !options.from_htgroup.empty();
  // Both arms are strings held in `options`, so the conditional makes no temporary and the pointer
  // stays valid through the call. `htgroup` picks the path and the format together, and the two
  // must agree, as the same bytes mean different things in the two formats.
  return import_command(options.file, (htgroup ? options.from_htgroup : options.from).c_str(),
                        htgroup ? ImportFormat::kHtgroup : ImportFormat::kOwn,
                        whole_file_options(options), call.out, call.err);
}

int run_restore(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "restore takes no word after it");
  return restore_command(call.options.file, whole_file_options(call.options), call.out,
                         call.err);
}

// set, delete and rename: GROUP first, then USER... or NEW.
int run_group_change(const Invocation& call, EditKind kind) {
  // One handler for three commands, since each starts with a GROUP. The counts are checked by kind
  // first, and every line after them relies on that.
  EditRequest request;
  request.kind = kind;
  std::vector<std::string> words = call.words;
  // set is content with the GROUP alone: its list of users may be empty, and the request then goes
  // on with none. delete and rename want an exact count, so a stray word is refused and not
  // ignored.
  if (kind == EditKind::kSet && words.empty()) return usage_error(call.err, "set needs a GROUP");
  if (kind == EditKind::kDelete && words.size() != 1) {
    return usage_error(call.err, "delete takes one GROUP");
  }
  if (kind == EditKind::kRename && words.size() != 2) {
    return usage_error(call.err, "rename takes a GROUP and its NEW name");
  }
  // Each check above leaves at least one word, so front() is valid for all three kinds.
  request.group = words.front();
  words.erase(words.begin());
  if (kind == EditKind::kRename) {
    // rename had exactly two words, so one is left: `rename webadmins admins` gives the group
    // webadmins and the new name admins.
    request.new_name = words.front();
  } else {
    // For delete nothing is left by now, and `users` is empty.
    request.users = std::move(words);
  }
  // Copied whatever the kind. Of these three commands the masks let --create through only for set
  // and --merge only for rename, so the others see false.
  request.create = call.options.create;
  request.merge = call.options.merge;
  EditOptions options = edit_options(call.options);
  // Runs for delete and rename too, but the masks keep --mode, --owner and --group from them.
  if (std::string why = read_new_file_access(call.options, &options.new_file); !why.empty()) {
    return usage_error(call.err, why);
  }
  return line_edit_command(call.options.file, std::move(request), options, call.out, call.err);
}

int run_set(const Invocation& call) { return run_group_change(call, EditKind::kSet); }

int run_delete(const Invocation& call) { return run_group_change(call, EditKind::kDelete); }

int run_rename(const Invocation& call) { return run_group_change(call, EditKind::kRename); }

int run_assign(const Invocation& call) {
  // Has to come first: without a word, front() and begin() + 1 below would be undefined.
  if (call.words.empty()) return usage_error(call.err, "assign needs a USER");
  // Empty when only USER is given. That is allowed, and means that USER is to be in no group.
  std::vector<std::string> groups(call.words.begin() + 1, call.words.end());
  return assign_command(call.options.file, call.words.front(), groups,
                        edit_options(call.options), call.out, call.err);
}

int run_apply(const Invocation& call) {
  if (!call.words.empty()) return usage_error(call.err, "apply takes no word after it");
  // `stdin` is the process's own, since an Invocation carries only the two output streams here.
  // apply_command reads it only when --plan was not given, and does not close it.
  return apply_command(call.options.file, call.options.plan, stdin, edit_options(call.options),
                       call.out, call.err);
}

int run_help(const Invocation& call) {
  if (call.words.size() > 1) return usage_error(call.err, "help takes at most one COMMAND");
  // Null asks for the general help. Otherwise the pointer is into call.words, which outlives the
  // call.
  return help_command(call.words.empty() ? nullptr : call.words[0].c_str(), call.out, call.err);
}

// What a program that drives the editing commands reads.
constexpr unsigned kResultOptions = kJsonOption | kDiffOption | kExitCodeOption;
// An option missing from a command's mask is refused by misplaced_option before the handler runs,
// so these masks are what lets the handlers copy every option without asking which command they
// serve.
constexpr unsigned kEditOptions =
    kDryRunOption | kBreakHardLinksOption | kWaitOption | kResultOptions | kAuditNoteOption;
// Holds only what all the whole-file commands take. edit uses it as it is, and the others add
// kResultOptions and kDryRunOption in their own entries.
constexpr unsigned kWholeFileOptions =
    kYesOption | kBreakHardLinksOption | kWaitOption | kAuditNoteOption;

// Each entry gives the name, the words after it, the usage, a one-line summary, the long help, the
// mask of options and the handler. The usage is plain text that nothing here compares with the
// mask, so a change to one has to be made in the other. The order matters too: misplaced_option
// names the takers of an option in it.
const Command kCommands[] = {
    {"groups", "USER...", "grelm-entry groups [--file PATH] [--json] USER...\n",
     "the groups that the lookup gives each USER, and why a user gets none",
     "Prints, for each USER, the groups that the grelm_entry library's lookup gives\n"
     "that user, in file order, or (none) and why; on standard error, the lines that\n"
     "seem to list the user but do not count, with why. Exits 1 when a USER is in no\n"
     "group.\n"
     "\n"
     "Example: grelm-entry groups alice\n",
     kJsonOption, run_groups},
    {"check", "",
     "grelm-entry check [--file PATH] [--reader USER | --content-only] [--verbose]\n"
     "    [--json]\n",
     "every line whose effect differs from how it looks",
     "Reads the whole file and reports every line whose effect differs from how it\n"
     "looks, as PATH:LINE: warning|note: TEXT, then a summary: carriage returns,\n"
     "blanks that are part of a name, stray commas, members separated by blanks\n"
     "instead of commas, \"#\" lines (which are not comments here), users listed by\n"
     "too many lines. A group or user on many lines is one finding that names the\n"
     "first few; --verbose and --json name them all. Warns too when the web server's user (--reader, default\n"
     "www-data) cannot read the file or enter a directory on its path, as\n"
     "PATH: warning: TEXT. Exits 1 when there is a warning, 0 when there is none.\n"
     "--content-only checks the lines alone, as for a copy that is checked before it\n"
     "is put in place; --file - reads the file from standard input so.\n"
     "\n"
     "Example: grelm-entry check --content-only --file /tmp/group_auth.new\n",
     kJsonOption | kReaderOption | kVerboseOption | kContentOnlyOption, run_check},
    {"members", "GROUP...", "grelm-entry members [--file PATH] [--json] GROUP...\n",
     "the users whom the lookup gives each GROUP",
     "Prints, for each GROUP, the users whom the lookup gives it, in file order, or\n"
     "(none); on standard error, the members of its lines that do not count, with\n"
     "why, and each GROUP that no line names, with the closest names. Exits 1 when a\n"
     "GROUP has no member or no line.\n"
     "\n"
     "Example: grelm-entry members admins\n",
     kJsonOption, run_members},
    {"list", "", "grelm-entry list [--file PATH] [--json | --names PREFIX]\n",
     "every group, with how many members count",
     "Prints every group that a line names, in the order of its first line, with the\n"
     "number of its members that count, those that members GROUP lists. With\n"
     "--names, only the names that start with PREFIX, one a line, at most 1000, and\n"
     "none that holds a control byte, a backslash or bytes that are not UTF-8: what\n"
     "the shell's completion offers.\n"
     "\n"
     "Example: grelm-entry list\n",
     kJsonOption | kNamesOption, run_list},
    {"add", "GROUP USER...",
     "grelm-entry add [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT]\n"
     "    [--create [--mode MODE] [--owner USER] [--group GROUP]] GROUP USER...\n",
     "put each USER in GROUP",
     "Puts each USER in GROUP, on the group's first line that can take a member, and\n"
     "changes nobody else's groups. Prints one line per change, PATH:LINE: TEXT. A\n"
     "GROUP with no line is refused as a typo unless --create makes it; a file that\n"
     "--create makes has --mode, --owner and --group, if given, from its first moment.\n"
     "\n"
     "Example: grelm-entry add admins alice\n",
     kEditOptions | kCreateOption | kNewFileOptions, run_add},
    {"remove", "GROUP USER... | --all USER...",
     "grelm-entry remove [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT] [--absent-ok]\n"
     "    GROUP USER... | --all USER...\n",
     "take each USER off every line of GROUP, or of the file",
     "Takes each USER off every line of GROUP, or with --all off every line of the\n"
     "file; a line left with no member goes. Prints one line per change.\n"
     "\n"
     "Example: grelm-entry remove --all mallory\n",
     kEditOptions | kAllOption | kAbsentOkOption, run_remove},
    {"set", "GROUP [USER...]",
     "grelm-entry set [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT]\n"
     "    [--create [--mode MODE] [--owner USER] [--group GROUP]] GROUP [USER...]\n",
     "make the USERs GROUP's only members, on one line",
     "Makes the USERs GROUP's members and nobody else, on one line where the group's\n"
     "first line stands; its other lines go. The members kept keep their order and\n"
     "new ones follow, so the same members in another order change nothing. With no\n"
     "USER, as delete. A GROUP with no line is refused as a typo unless --create\n"
     "makes it, and the file with it, with --mode, --owner and --group if given.\n"
     "\n"
     "Example: grelm-entry set admins alice bob\n",
     kEditOptions | kCreateOption | kNewFileOptions, run_set},
    {"delete", "GROUP",
     "grelm-entry delete [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT] [--absent-ok]\n"
     "    GROUP\n",
     "remove every line of GROUP",
     "Removes every line of GROUP, so that the lookup gives it to nobody.\n"
     "\n"
     "Example: grelm-entry delete interns\n",
     kEditOptions | kAbsentOkOption, run_delete},
    {"rename", "GROUP NEW",
     "grelm-entry rename [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT] [--merge]\n"
     "    GROUP NEW\n",
     "rename every line of GROUP to NEW",
     "Renames every line of GROUP to NEW, where it stands. Refused when NEW has lines\n"
     "already, unless --merge: a user whom NEW lists already is then taken off the\n"
     "renamed lines, rather than given NEW twice.\n"
     "\n"
     "Example: grelm-entry rename webadmins admins\n",
     kEditOptions | kMergeOption, run_rename},
    {"assign", "USER [GROUP...]",
     "grelm-entry assign [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT] USER [GROUP...]\n",
     "put USER in exactly these GROUPs",
     "Puts USER in each GROUP where missing and takes USER off the lines of every\n"
     "other group, as one edit: one lock, one backup, one audit record. With no\n"
     "GROUP, USER is taken off every line. Refused as add and remove are refused (a\n"
     "GROUP with no line, a fifth line, more access), nothing written.\n"
     "\n"
     "Example: grelm-entry assign alice admins web\n",
     kEditOptions, run_assign},
    {"apply", "",
     "grelm-entry apply [--file PATH] [--dry-run [--exit-code]] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT] [--plan FILE]\n",
     "make a JSON plan of edits as one",
     "Reads a plan from standard input or --plan FILE, {\"operations\": [...]}, each\n"
     "operation an object: {\"op\": \"add\", \"group\": G, \"users\": [U...]}, and so\n"
     "for remove (or \"all\": true and no group), set, delete, rename (\"new_name\")\n"
     "and assign (\"user\", \"groups\"). Every operation is checked over the file as\n"
     "those before it leave it, and any refused refuses the plan, each refusal named\n"
     "by its operation's index, nothing written; else one backup and one audit record.\n"
     "\n"
     "Example: grelm-entry apply --plan changes.json\n",
     kEditOptions | kPlanOption, run_apply},
    {"edit", "",
     "grelm-entry edit [--file PATH] [--yes] [--break-hard-links] [--wait SECONDS]\n"
     "    [--audit-note TEXT]\n",
     "change the file in an editor, as vipw does",
     "Locks the file, so that other editors wait, and opens a private copy of it in\n"
     "$VISUAL, else $EDITOR, else vi. Then prints how each user's answer changes\n"
     "(alice: + admins, - web) and the new file's warnings, asks, and replaces the\n"
     "file. Answered no, it asks what now: edit again, keep the edit and quit, or\n"
     "quit. A hand edit of the file meanwhile is refused; an edit that is not\n"
     "written is kept, and its copy named.\n"
     "\n"
     "Example: EDITOR=nano grelm-entry edit\n",
     kWholeFileOptions, run_edit},
    {"fix", "",
     "grelm-entry fix [--file PATH] [--dry-run [--exit-code]] [--yes] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT]\n",
     "repair what check finds where the intent is plain",
     "Takes out a line end's carriage return, blanks around group and member names and\n"
     "empty members, puts commas between members separated by blanks, and drops lines\n"
     "without a colon; every other byte stays. Prints how each user's answer changes\n"
     "(a repair can give access: \"dave\\r\" becomes \"dave\") and asks before writing.\n"
     "A line whose repair the lookup would read otherwise than meant is left, with a\n"
     "note.\n"
     "\n"
     "Example: grelm-entry fix --dry-run\n",
     kWholeFileOptions | kResultOptions | kDryRunOption, run_fix},
    {"import", "--from-htgroup FILE | --from FILE",
     "grelm-entry import [--file PATH] [--dry-run [--exit-code]] [--yes] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT]\n"
     "    (--from-htgroup FILE | --from FILE)\n",
     "replace the file with FILE, a group file of the blank-separated kind",
     "Reads FILE as the Apache web server reads its group files (group: user user,\n"
     "# comments, a group's lines merged) and replaces the file with the same groups\n"
     "in this format, one line per group, making it where it is missing. Prints how\n"
     "each user's answer changes and asks before writing. Refused where a user would\n"
     "be in more than four groups, or a name could never match as written. With\n"
     "--from, FILE is in this format already (a rendered template, say) and is put\n"
     "in place as it stands, its warnings shown; refused where it holds a NUL byte,\n"
     "lists a user on more than four lines, or lists no member at all.\n"
     "\n"
     "Example: grelm-entry import --from-htgroup /etc/httpd/groups\n",
     kWholeFileOptions | kResultOptions | kDryRunOption | kFromHtgroupOption | kFromOption,
     run_import},
    {"restore", "",
     "grelm-entry restore [--file PATH] [--dry-run [--exit-code]] [--yes] [--json] [--diff]\n"
     "    [--break-hard-links] [--wait SECONDS] [--audit-note TEXT]\n",
     "put the backup PATH- back in the file's place",
     "Puts back the backup that every edit keeps, PATH-, by the road of every edit:\n"
     "under the lock, it prints how each user's answer changes and asks before\n"
     "writing, and what it replaces becomes the backup, so a second restore swaps\n"
     "the two back. Refused where the backup is missing, is not a regular file,\n"
     "belongs to another user than the file, or grants more than the file by its\n"
     "mode or ACL.\n"
     "\n"
     "Example: grelm-entry restore --dry-run\n",
     kWholeFileOptions | kResultOptions | kDryRunOption, run_restore},
    {"help", "[COMMAND]", "grelm-entry help [COMMAND]\n", "this help, or what COMMAND does",
     "Prints the list of commands, or what COMMAND does, with an example.\n"
     "\n"
     "Example: grelm-entry help add\n",
     0, run_help},
};

}  // namespace

// The array lasts as long as the program, so the span, and the pointers that find_command returns,
// can be kept.
std::span<const Command> commands() { return kCommands; }

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    // The whole name has to match, case included: neither "rem" nor "Remove" finds remove. A null
    // result leaves the caller to say what was mistyped, as run() does with unknown_command.
    if (name == command.name) return &command;
  }
  return nullptr;
}

// For a mistyped command or option, where the full usage would push the one useful line out of
// sight. It returns 2, like usage_error, so that a caller can pass the result on as the exit
// status.
int one_line_usage_error(FILE* err, const std::string& message) {
  fprintf(err, "grelm-entry: %s\n", message.c_str());
  return 2;
}

// `message` goes through "%s" and is never the format itself, so a percent sign in a quoted word
// prints as it is. Text from the command line should be quoted by the caller, as run_check does
// with the reader's name.
int usage_error(FILE* err, const std::string& message) {
  fprintf(err, "grelm-entry: %s\n", message.c_str());
  print_usage(err);
  return 2;
}

}  // namespace grelm_tool
