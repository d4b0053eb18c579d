#include "cli.h"

#include <glib.h>

#include <cstring>
#include <string>
#include <vector>

#include "check_command.h"
#include "escape.h"
#include "groups_command.h"

namespace grelm_tool {
namespace {

constexpr char kUsage[] =
    "Usage: grelm-entry groups [--file PATH] USER...\n"
    "       grelm-entry check [--file PATH]\n"
    "       grelm-entry --help | --version\n";

constexpr char kHelp[] =
    "Shows what the group file says, as the grelm_entry library reads it.\n"
    "\n"
    "Commands:\n"
    "  groups [--file PATH] USER...  the groups that the lookup gives each USER,\n"
    "                                and why a user gets none\n"
    "  check [--file PATH]           every line whose effect differs from how it\n"
    "                                looks, as PATH:LINE: warning|note: TEXT\n"
    "\n"
    "Options:\n"
    "  -f, --file=PATH  read PATH instead of /etc/apache2/group_auth\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when every user is in a group (groups) or there is no\n"
    "warning (check); 1 otherwise; 2 when the file cannot be read or the\n"
    "command line is wrong.\n";

int usage_error(FILE* err, const std::string& message) {
  fprintf(err, "grelm-entry: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int run(int argc, char** argv, FILE* out, FILE* err) {
  gchar* file = nullptr;
  gboolean help = FALSE, version = FALSE;
  const GOptionEntry entries[] = {
      {"file", 'f', 0, G_OPTION_ARG_FILENAME, &file, "read PATH", "PATH"},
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
  } else if (strcmp(parsed[1], "groups") == 0) {
    std::vector<std::string> users(parsed + 2, parsed + count);
    status = users.empty() ? usage_error(err, "groups needs at least one USER")
                           : groups_command(file, users, out, err);
  } else if (strcmp(parsed[1], "check") == 0) {
    status = count > 2 ? usage_error(err, "check takes no USER")
                       : check_command(file, out, err);
  } else {
    status = usage_error(err, "unknown command " + quoted(parsed[1]));
  }
  g_free(file);
  return status;
}

}  // namespace grelm_tool
