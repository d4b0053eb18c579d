// SPDX-License-Identifier: Apache-2.0
#include "audit/audit.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/escape.h"

namespace grelm_tool {
namespace {

constexpr char kLogSocket[] = "/dev/log";
// How long a log daemon that takes nothing is waited for.
constexpr int kSendSeconds = 10;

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

// The file's path may be longer than a name, and its record still fits.
constexpr size_t kPathLimit = 1024;
// A note says why in a sentence or a ticket's words.
constexpr size_t kNoteLimit = 2 * kNameLimit;

// A name quoted, cut to `limit` bytes with its length given.
std::string capped(std::string_view name, size_t limit = kNameLimit) {
  if (name.size() <= limit) return quoted(name);
  return quoted(std::string(name.substr(0, limit)).append("..."))
      .append("(")
      .append(std::to_string(name.size()))
      .append(" bytes)");
}

// " KEY=a,b,c", as many names as fit in `room` bytes, then " and N more".
std::string capped_list(const char* key, const std::vector<std::string>& names, size_t room) {
  if (names.empty()) return "";
  // Room kept for the largest " and N more".
  constexpr size_t kMoreRoom = 32;
  std::string out = std::string(" ") + key + "=";
  size_t listed = 0;
  for (const std::string& name : names) {
    std::string item = std::string(listed == 0 ? "" : ",").append(capped(name));
    if (out.size() + item.size() + kMoreRoom > room) break;
    out += item;
    ++listed;
  }
  if (listed < names.size()) {
    if (listed == 0) out += "\"\"";
    out += " and " + std::to_string(names.size() - listed) + " more";
  }
  return out;
}

// A number as it stands, anything else quoted.
std::string number_or_quoted(std::string_view text) {
  bool digits = !text.empty() && text.size() <= 20 &&
                text.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? std::string(text) : capped(text);
}

// Who made the change: by= uid= and sudo's words.
std::string caller_text() {
  std::string text;
  uid_t uid = getuid();
  if (std::string name = user_name(uid); !name.empty()) text += " by=" + capped(name);
  text += " uid=" + std::to_string(uid);
  // What sudo says of the user who ran it; the environment is the
  // caller's, which is why the real uid comes first and stands apart.
  if (const char* sudo_user = secure_getenv("SUDO_USER")) {
    text += " sudo_user=" + capped(sudo_user);
  }
  if (const char* sudo_uid = secure_getenv("SUDO_UID")) {
    text += " sudo_uid=" + number_or_quoted(sudo_uid);
  }
  return text;
}

std::string change_text(const ChangeRecord& change, size_t limit) {
  std::string head =
      escaped(change.command.substr(0, kNameLimit)) + " file=" + capped(change.file, kPathLimit);
  std::string tail = caller_text();
  if (!change.note.empty()) tail = " note=" + capped(change.note, kNoteLimit) + tail;
  size_t fixed = head.size() + tail.size();
  size_t room = limit > fixed ? limit - fixed : 0;
  // The groups first, which are few, and then the users in what is left.
  std::string groups = capped_list("groups", change.groups, room / 2);
  std::string users =
      capped_list("users", change.users, room - std::min(groups.size(), room));
  return head + groups + users + tail;
}

// "<86>Jan  3 10:35:37 grelm-entry[PID]: ", as syslog(3) begins a record.
std::string record_head() {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return std::string("<")
      .append(std::to_string(LOG_AUTHPRIV | LOG_INFO))
      .append(">")
      .append(stamp)
      .append(" grelm-entry[")
      .append(std::to_string(getpid()))
      .append("]: ");
}

// A socket connected to the log daemon's, datagram or stream (which some
// daemons take instead); -1 with errno set where none.
int connect_to_log(int* type) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, kLogSocket);
  for (int kind : {SOCK_DGRAM, SOCK_STREAM}) {
    int fd = socket(AF_UNIX, kind | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct timeval wait = {kSendSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int connected;
    do {
      connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected == 0) {
      *type = kind;
      return fd;
    }
    int error = errno;
    close(fd);
    errno = error;
    if (error != EPROTOTYPE) return -1;
  }
  return -1;
}

int send_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int log_change(const ChangeRecord& change) {
  int type = SOCK_DGRAM;
  int fd = connect_to_log(&type);
  // No log socket at all: this machine keeps no log to send it to.
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  std::string head = record_head();
  size_t limit = kRecordLimit;
  int buffer = 0;
  socklen_t size = sizeof buffer;
  // A datagram larger than the socket's send buffer is refused whole.
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &size) == 0 && buffer > 512 &&
      static_cast<size_t>(buffer) - 256 < limit) {
    limit = static_cast<size_t>(buffer) - 256;
  }
  std::string record = head + change_text(change, limit - head.size() - 1);
  // A stream carries records one after another, each ended by a NUL.
  if (type == SOCK_STREAM) record.push_back('\0');
  int error = send_all(fd, record);
  close(fd);
  return error;
}

}  // namespace grelm_tool
