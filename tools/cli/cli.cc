#include "cli/cli.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/edit_command.h"
#include "cli/groups_command.h"
#include "cli/members_command.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

constexpr char kUsage[] =
    "Usage: grelm-entry groups [--file PATH] USER...\n"
    "       grelm-entry check [--file PATH]\n"
    "       grelm-entry members [--file PATH] GROUP...\n"
    "       grelm-entry add [--file PATH] [--dry-run] GROUP USER...\n"
    "       grelm-entry remove [--file PATH] [--dry-run] GROUP USER...\n"
    "       grelm-entry remove [--file PATH] [--dry-run] --all USER...\n"
    "       grelm-entry --help | --version\n";

constexpr char kHelp[] =
    "Shows what the group file says, as the grelm_entry library reads it, and\n"
    "changes it safely.\n"
    "\n"
    "Commands:\n"
    "  groups USER...         the groups that the lookup gives each USER, and why\n"
    "                         a user gets none\n"
    "  check                  every line whose effect differs from how it looks,\n"
    "                         as PATH:LINE: warning|note: TEXT\n"
    "  members GROUP...       the users whom the lookup gives each GROUP, and the\n"
    "                         members of its lines that do not count\n"
    "  add GROUP USER...      put each USER in GROUP\n"
    "  remove GROUP USER...   take each USER off every line of GROUP\n"
    "  remove --all USER...   take each USER off every line of the file\n"
    "\n"
    "add and remove change only the users named, print one line per change\n"
    "(PATH:LINE: TEXT), and replace the file whole by rename, locked against\n"
    "other editors, so that a web server reading it never sees half of it.\n"
    "\n"
    "Options:\n"
    "  -f, --file=PATH  use PATH instead of /etc/apache2/group_auth\n"
    "  -n, --dry-run    add, remove: print the change as a unified diff and\n"
    "                   write nothing\n"
    "  -a, --all        remove: off every line of the file\n"
    "  --break-hard-links\n"
    "                   add, remove: replace a file that has other hard links,\n"
    "                   which keep the old contents\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when every user is in a group (groups), there is no warning\n"
    "(check), every group has a member (members), or the change is made or\n"
    "needs nothing (add, remove); 1 otherwise, and for add and remove a refusal\n"
    "with nothing written; 2 when the file cannot be read, written or locked,\n"
    "or changed while being edited (the old file stays), or the command line\n"
    "is wrong; 3 when add or remove put the new file in place but a step after\n"
    "that failed (the message says which).\n";

int usage_error(FILE* err, const std::string& message) {
  fprintf(err, "grelm-entry: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool is_edit(const char* command) {
  return strcmp(command, "add") == 0 || strcmp(command, "remove") == 0;
}

// The options that only some commands take, given to another.
std::string misplaced_option(const char* command, bool dry_run, bool all, bool break_links) {
  if (dry_run && !is_edit(command)) return "--dry-run is for add and remove";
  if (break_links && !is_edit(command)) return "--break-hard-links is for add and remove";
  if (all && strcmp(command, "remove") != 0) return "--all is for remove";
  return "";
}

int edit(const char* file, const char* command, std::vector<std::string> words, bool all,
         EditOptions options, FILE* out, FILE* err) {
  EditRequest request;
  bool adding = strcmp(command, "add") == 0;
  request.kind = adding ? EditKind::kAdd : all ? EditKind::kRemoveAll : EditKind::kRemove;
  if (request.kind != EditKind::kRemoveAll) {
    if (words.size() < 2) {
      return usage_error(err, std::string(command) + " needs a GROUP and at least one USER");
    }
    request.group = words.front();
    words.erase(words.begin());
  } else if (words.empty()) {
    return usage_error(err, "remove --all needs at least one USER");
  }
  request.users = std::move(words);
  return edit_command(file, std::move(request), options, out, err);
}

}  // namespace

int run(int argc, char** argv, FILE* out, FILE* err) {
  gchar* file = nullptr;
  gboolean help = FALSE, version = FALSE, dry_run = FALSE, all = FALSE, break_links = FALSE;
  const GOptionEntry entries[] = {
      {"file", 'f', 0, G_OPTION_ARG_FILENAME, &file, "read PATH", "PATH"},
      {"dry-run", 'n', 0, G_OPTION_ARG_NONE, &dry_run, "print the change", nullptr},
      {"all", 'a', 0, G_OPTION_ARG_NONE, &all, "off every line", nullptr},
      {"break-hard-links", 0, 0, G_OPTION_ARG_NONE, &break_links, "replace all the same", nullptr},
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, "show help", nullptr},
      {"version", 'V', 0, G_OPTION_ARG_NONE, &version, "show the version", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* context = g_option_context_new(nullptr);
  // Help is ours, so that it goes to `out` and nothing calls exit().
  g_option_context_set_help_enabled(context, FALSE);
  g_option_context_add_main_entries(context, entries, nullptr);
  // The parser takes out what it reads; the rest are the words.
  std::vector<char*> words(argv, argv + argc);
  words.push_back(nullptr);
  int count = argc;
  char** parsed = words.data();
  GError* error = nullptr;
  bool parsed_ok = g_option_context_parse(context, &count, &parsed, &error);
  // The parser leaves the "--" that ends the options among the words.
  for (int i = 1; parsed_ok && i < count; ++i) {
    if (strcmp(parsed[i], "--") != 0) continue;
    std::copy(parsed + i + 1, parsed + count + 1, parsed + i);
    --count;
    break;
  }
  g_option_context_free(context);
  int status;
  if (!parsed_ok) {
    status = usage_error(err, error->message);
    g_error_free(error);
  } else if (help) {
    fprintf(out, "%s\n%s", kUsage, kHelp);
    status = 0;
  } else if (version) {
    fprintf(out, "grelm-entry %s\n", GRELM_VERSION);
    status = 0;
  } else if (count < 2) {
    status = usage_error(err, "a command is needed");
  } else if (std::string refused = misplaced_option(parsed[1], dry_run, all, break_links);
             !refused.empty()) {
    status = usage_error(err, refused);
  } else if (strcmp(parsed[1], "add") == 0 || strcmp(parsed[1], "remove") == 0) {
    EditOptions options;
    options.dry_run = dry_run;
    options.break_hard_links = break_links;
    status = edit(file, parsed[1], std::vector<std::string>(parsed + 2, parsed + count), all,
                  std::move(options), out, err);
  } else if (strcmp(parsed[1], "members") == 0) {
    std::vector<std::string> groups(parsed + 2, parsed + count);
    status = groups.empty() ? usage_error(err, "members needs at least one GROUP")
                            : members_command(file, groups, out, err);
  } else if (strcmp(parsed[1], "groups") == 0) {
    std::vector<std::string> users(parsed + 2, parsed + count);
    status = users.empty() ? usage_error(err, "groups needs at least one USER")
                           : groups_command(file, users, out, err);
  } else if (strcmp(parsed[1], "check") == 0) {
    status = count > 2 ? usage_error(err, "check takes no USER") : check_command(file, out, err);
  } else {
    status = usage_error(err, "unknown command " + quoted(parsed[1]));
  }
  g_free(file);
  return status;
}

}  // namespace grelm_tool
