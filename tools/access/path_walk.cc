// SPDX-License-Identifier: Apache-2.0
#include <linux/posix_acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "access/accounts.h"
#include "access/acl_xattr.h"
#include "access/permission.h"
#include "access/reader_access.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// The kernel's limit on the links that one path's lookup follows.
constexpr int kMaxLinks = 40;

void push_components(std::string_view path, std::deque<std::string>* components) {
  std::deque<std::string> added;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") added.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  components->insert(components->begin(), added.begin(), added.end());
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string parent(const std::string& dir) {
  size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// fs.protected_symlinks, on unless the system says otherwise.
bool links_protected() {
  FILE* file = fopen("/proc/sys/fs/protected_symlinks", "re");
  if (file == nullptr) return true;
  int value = 1;
  if (fscanf(file, "%d", &value) != 1) value = 1;
  fclose(file);
  return value != 0;
}

// The kernel refuses to follow a link in a sticky directory that all may
// write when the link is neither the follower's nor the directory's owner's.
bool link_refused(const struct stat& dir, const struct stat& link, const Reader& reader) {
  if (link.st_uid == reader.uid) return false;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return false;
  return dir.st_uid != link.st_uid;
}

// The permission check of `want` on the inode at `path`, which is no link;
// "" where it cannot be told.
std::string denial_at(const std::string& path, const Reader& reader, unsigned want) {
  struct stat st;
  std::vector<AclEntry> acl;
  if (lstat(path.c_str(), &st) != 0 || read_access_acl(path, &acl) != 0) return "";
  return permission_denial(st, acl, reader, want);
}

}  // namespace

std::string what_stops_reader(const std::string& path, const Reader& reader) {
  if (reader.uid == 0 || path.empty()) return "";
  std::deque<std::string> components;
  push_components(path, &components);
  std::string dir = "/";
  if (path[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return "";
    dir = cwd;
    free(cwd);
  }
  bool protect = links_protected();
  std::string last_link;  // the last link followed, for the message
  auto through = [&] {
    return last_link.empty() ? "" : ", which the link " + escaped(last_link) + " leads through";
  };
  int links = 0;
  while (!components.empty()) {
    // Every name is looked up in a directory that the reader must search.
    if (std::string why = denial_at(dir, reader, ACL_EXECUTE); !why.empty()) {
      return "cannot enter " + escaped(dir) + " (" + why + ")" + through();
    }
    std::string name = std::move(components.front());
    components.pop_front();
    if (name == "..") {
      dir = parent(dir);
      continue;
    }
    std::string at = joined(dir, name);
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return "";
    if (S_ISLNK(st.st_mode)) {
      struct stat dir_st;
      if (++links > kMaxLinks || lstat(dir.c_str(), &dir_st) != 0) return "";
      if (protect && link_refused(dir_st, st, reader)) {
        return "may not follow the link " + escaped(at) + " (owner " + user_name(st.st_uid) +
               ", in a sticky directory that all may write, of owner " + user_name(dir_st.st_uid) +
               ": fs.protected_symlinks)";
      }
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      ssize_t size = readlink(at.c_str(), target.data(), target.size());
      if (size <= 0 || static_cast<size_t>(size) >= target.size()) return "";
      target.resize(static_cast<size_t>(size));
      if (target[0] == '/') dir = "/";
      push_components(target, &components);
      last_link = at;
      continue;
    }
    if (components.empty()) {
      if (!S_ISREG(st.st_mode)) return "";
      std::string why = denial_at(at, reader, ACL_READ);
      if (why.empty()) return "";
      if (last_link.empty()) return "cannot read the file (" + why + ")";
      return "cannot read the file " + escaped(at) + ", where the link " + escaped(last_link) +
             " leads (" + why + ")";
    }
    if (!S_ISDIR(st.st_mode)) return "";
    dir = at;
  }
  return "";
}

}  // namespace grelm_tool
