#include "access/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "access/reader_access.h"

namespace grelm_tool {
namespace {

// The size that the call's entries start from; ERANGE doubles it.
size_t start_size(int name) {
  long size = sysconf(name);
  return size > 0 ? static_cast<size_t>(size) : 1024;
}

constexpr size_t kLargestEntry = 1 << 20;

}  // namespace

int find_reader(const std::string& name, Reader* reader) {
  struct passwd entry, *found = nullptr;
  std::vector<char> buffer(start_size(_SC_GETPW_R_SIZE_MAX));
  int error;
  while ((error = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < kLargestEntry) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0) return error;
  if (found == nullptr) return ENOENT;
  reader->name = name;
  reader->uid = entry.pw_uid;
  reader->gid = entry.pw_gid;
  // getgrouplist() says how many groups there are when they do not fit.
  int count = 16;
  for (;;) {
    reader->groups.assign(static_cast<size_t>(count), 0);
    int room = count;
    if (getgrouplist(name.c_str(), entry.pw_gid, reader->groups.data(), &count) >= 0) break;
    if (count <= room) count = room * 2;
  }
  reader->groups.resize(static_cast<size_t>(count));
  return 0;
}

std::string user_name(uid_t uid) {
  struct passwd entry, *found = nullptr;
  std::vector<char> buffer(start_size(_SC_GETPW_R_SIZE_MAX));
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < kLargestEntry) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr ? std::string(entry.pw_name) : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  struct group entry, *found = nullptr;
  std::vector<char> buffer(start_size(_SC_GETGR_R_SIZE_MAX));
  while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < kLargestEntry) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr ? std::string(entry.gr_name) : std::to_string(gid);
}

}  // namespace grelm_tool
