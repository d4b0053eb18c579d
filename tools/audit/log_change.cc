#include "audit/audit.h"

#include <pwd.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "text/escape.h"

namespace grelm_tool {
namespace {

// The user name of `uid`, or "" where it has none.
std::string user_name(uid_t uid) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr ? std::string(found->pw_name) : std::string();
  }
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out.append(out.empty() ? "" : ",").append(quoted(name));
  return out;
}

// A number as it stands, anything else quoted.
std::string number_or_quoted(std::string_view text) {
  bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? std::string(text) : quoted(text);
}

std::string change_text(const ChangeRecord& change) {
  std::string text = escaped(change.command) + " file=" + quoted(change.file);
  if (!change.groups.empty()) text += " groups=" + quoted_list(change.groups);
  if (!change.users.empty()) text += " users=" + quoted_list(change.users);
  uid_t uid = getuid();
  if (std::string name = user_name(uid); !name.empty()) text += " by=" + quoted(name);
  text += " uid=" + std::to_string(uid);
  // What sudo says of the user who ran it; the environment is the
  // caller's, which is why the real uid comes first and stands apart.
  if (const char* sudo_user = secure_getenv("SUDO_USER")) {
    text += " sudo_user=" + quoted(sudo_user);
  }
  if (const char* sudo_uid = secure_getenv("SUDO_UID")) {
    text += " sudo_uid=" + number_or_quoted(sudo_uid);
  }
  return text;
}

}  // namespace

void log_change(const ChangeRecord& change) {
  std::string text = change_text(change);
  openlog("grelm-entry", LOG_PID, LOG_AUTHPRIV);
  syslog(LOG_INFO, "%s", text.c_str());
  closelog();
}

}  // namespace grelm_tool
