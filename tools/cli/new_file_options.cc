// SPDX-License-Identifier: Apache-2.0
#include "cli/new_file_options.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "text/escape.h"

namespace grelm_tool {
namespace {

// A number of digits alone, within `most`.
bool whole_number(const std::string& text, int base, unsigned long most, unsigned long* value) {
  // Empty text must be refused here, since strtoul() would turn it into 0 without an error.
  if (text.empty() || text.size() > 12) return false;
  for (char c : text) {
    // strtoul() itself accepts leading blanks and a sign, and would wrap "-1" to a huge value;
    // checking each character first keeps those out.
    if (c < '0' || c > (base == 8 ? '7' : '9')) return false;
  }
  // strtoul() sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  *value = strtoul(text.c_str(), nullptr, base);
  return errno == 0 && *value <= most;
}

// Returns "" and sets `mode`, or returns the refusal and leaves `mode` as it was.
std::string read_mode(const std::string& text, mode_t* mode) {
  unsigned long value = 0;
  if (!whole_number(text, 8, 07777, &value)) {
    return "--mode needs an octal mode such as 0640, not " + quoted(text);
  }
  // A group file is data that a server reads: a set-id or sticky bit on it
  // means nothing wanted, and a file that everyone may write is an access
  // list that everyone may change.
  if ((value & 07000) != 0) {
    return "--mode " + quoted(text) + " is refused: no set-user-ID, set-group-ID or sticky bit";
  }
  // 0666 has the bit 0002 and is refused; 0664 lets the group write, and passes.
  if ((value & 0002) != 0) {
    return "--mode " + quoted(text) + " is refused: a group file that everyone may write";
  }
  *mode = static_cast<mode_t>(value);
  return "";
}

// A buffer for the reentrant lookups, of the size that the system suggests.
std::vector<char> lookup_buffer(int name) {
  // sysconf() gives -1 where the system names no limit, hence the fallback size.
  long size = sysconf(name);
  return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

// The name is looked up before the text is tried as a number, so a user whose name is all digits
// wins over the ID of the same digits.
std::string read_owner(const std::string& text, uid_t* owner) {
  std::vector<char> buffer = lookup_buffer(_SC_GETPW_R_SIZE_MAX);
  struct passwd entry, *found = nullptr;
  for (;;) {
    int error = getpwnam_r(text.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means only that the entry did not fit, so the lookup is repeated with twice the room.
    // Any other result ends the loop, and a null `found` leads on to the number.
    if (error != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr) {
    *owner = found->pw_uid;
    return "";
  }
  unsigned long id = 0;
  // The limit leaves out the highest value, (uid_t)-1, which chown() takes as "leave the owner
  // alone". An ID within it is accepted even if no user has it.
  if (whole_number(text, 10, static_cast<uid_t>(-2), &id)) {
    *owner = static_cast<uid_t>(id);
    return "";
  }
  return "--owner: no user " + quoted(text) + " on this system";
}

// Works as read_owner() does, on the group database: name first, then a number below (gid_t)-1.
std::string read_group(const std::string& text, gid_t* group) {
  std::vector<char> buffer = lookup_buffer(_SC_GETGR_R_SIZE_MAX);
  struct group entry, *found = nullptr;
  for (;;) {
    int error = getgrnam_r(text.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr) {
    *group = found->gr_gid;
    return "";
  }
  unsigned long id = 0;
  if (whole_number(text, 10, static_cast<gid_t>(-2), &id)) {
    *group = static_cast<gid_t>(id);
    return "";
  }
  return "--group: no group " + quoted(text) + " on this system";
}

}  // namespace

std::string read_new_file_access(const CommandOptions& options, NewFileAccess* access) {
  if (!options.create && (options.mode || options.owner || options.group)) {
    return "--mode, --owner and --group are for the file that --create makes";
  }
  std::string why;
  if (options.mode) why = read_mode(options.mode, &access->mode);
  // The first refusal stops the reading, so `access` may then hold the options read before it; use
  // it only when "" is returned.
  if (why.empty() && options.owner) why = read_owner(options.owner, &access->owner);
  if (why.empty() && options.group) why = read_group(options.group, &access->group);
  return why;
}

}  // namespace grelm_tool
