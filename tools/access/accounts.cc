// SPDX-License-Identifier: Apache-2.0
#include "access/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "access/reader_access.h"

namespace grelm_tool {
namespace {

constexpr size_t kLargestEntry = 1 << 20;

// Runs `lookup` (a get*_r call over `buffer`) again with a buffer twice
// the size for as long as it answers ERANGE; its answer. The entry that
// it fills points into `buffer`.
template <typename Lookup>
int with_room(int size_name, std::vector<char>* buffer, Lookup lookup) {
  long size = sysconf(size_name);
  buffer->resize(size > 0 ? static_cast<size_t>(size) : 1024);
  int error;
  while ((error = lookup(buffer->data(), buffer->size())) == ERANGE &&
         buffer->size() < kLargestEntry) {
    buffer->resize(buffer->size() * 2);
  }
  return error;
}

}  // namespace

int find_reader(const std::string& name, Reader* reader) {
  struct passwd entry, *found = nullptr;
  std::vector<char> buffer;
  int error = with_room(_SC_GETPW_R_SIZE_MAX, &buffer, [&](char* room, size_t size) {
    return getpwnam_r(name.c_str(), &entry, room, size, &found);
  });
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
  std::vector<char> buffer;
  with_room(_SC_GETPW_R_SIZE_MAX, &buffer, [&](char* room, size_t size) {
    return getpwuid_r(uid, &entry, room, size, &found);
  });
  return found != nullptr ? std::string(entry.pw_name) : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  struct group entry, *found = nullptr;
  std::vector<char> buffer;
  with_room(_SC_GETGR_R_SIZE_MAX, &buffer, [&](char* room, size_t size) {
    return getgrgid_r(gid, &entry, room, size, &found);
  });
  return found != nullptr ? std::string(entry.gr_name) : std::to_string(gid);
}

}  // namespace grelm_tool
