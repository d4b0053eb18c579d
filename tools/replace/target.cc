// SPDX-License-Identifier: Apache-2.0
#include "replace/target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "replace/path_names.h"
#include "text/escape.h"

namespace grelm_tool {
namespace {

// Links are followed as the kernel follows them, up to its own limit.
constexpr int kMaxLinks = 40;

// The names of `path` between its slashes, last first, to be taken from
// the back.
void push_components(const std::string& path, std::vector<std::string>* left) {
  std::vector<std::string> names;
  for (size_t at = 0; at < path.size();) {
    size_t end = std::min(path.find('/', at), path.size());
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  left->insert(left->end(), names.rbegin(), names.rend());
}

// fs.protected_symlinks: in a sticky directory that all may write, a link
// is followed only by its owner, or where the directory's owner made it.
Fault may_follow(const std::string& link, const struct stat& status) {
  struct stat dir;
  if (stat(dir_of(link).c_str(), &dir) != 0) {
    return {"cannot look up the directory of its link " + escaped(link), errno};
  }
  bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (!shared || status.st_uid == geteuid() || status.st_uid == dir.st_uid) return {};
  return {"will not follow the symbolic link " + escaped(link) + " of user " +
              std::to_string(status.st_uid) +
              " in a sticky directory that all may write, as the kernel would not",
          0, Fault::Kind::kOldFileStays, error_code::kUnsafeLink};
}

}  // namespace

Fault resolve_target(const char* path, EditTarget* target) {
  std::string from = path;
  if (from.empty()) return {"cannot look it up", ENOENT};
  std::string done = from.starts_with('/') ? "/" : "";  // no link in it
  std::vector<std::string> left;
  push_components(from, &left);
  bool last_from_link = false;
  bool last_is_dir = from.ends_with('/');
  int links = 0;
  while (!left.empty()) {
    std::string name = std::move(left.back());
    left.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // `done` holds no link, so its parent is the text before its last name.
      size_t slash = done.rfind('/');
      std::string last = done.substr(slash == std::string::npos ? 0 : slash + 1);
      if (last.empty() || last == "..") {
        done = joined(done, "..");
      } else {
        done = slash == std::string::npos ? "" : slash == 0 ? "/" : done.substr(0, slash);
      }
      continue;
    }
    std::string at = joined(done, name);
    struct stat status;
    if (lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) return {"cannot look it up", errno};
      if (left.empty() && last_from_link) {
        return {"its symbolic link leads to " + escaped(at) +
                    ", which is missing, and no file is created through a link",
                0, Fault::Kind::kOldFileStays, error_code::kUnsafeLink};
      }
      // A missing directory on the way, which opening it reports.
      done = at;
      while (!left.empty()) {
        done = joined(done, left.back());
        left.pop_back();
      }
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      done = at;
      if (left.empty() && S_ISDIR(status.st_mode)) return {"cannot edit it", EISDIR};
      continue;
    }
    if (++links > kMaxLinks) return {"cannot follow its links", ELOOP};
    if (Fault fault = may_follow(at, status); fault.failed()) return fault;
    std::vector<char> to(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    ssize_t n = readlink(at.c_str(), to.data(), to.size());
    if (n < 0) return {"cannot read its link", errno};
    if (static_cast<size_t>(n) == to.size()) return {"cannot read its link", ENAMETOOLONG};
    std::string link(to.data(), static_cast<size_t>(n));
    last_from_link = last_from_link || left.empty();
    if (link.starts_with('/')) done.assign(1, '/');
    push_components(link, &left);
  }
  size_t slash = done.rfind('/');
  std::string base = slash == std::string::npos ? done : done.substr(slash + 1);
  if (base.empty() || base == "..") return {"cannot edit it", EISDIR};
  if (last_is_dir) return {"cannot look it up", ENOTDIR};
  target->path = done;
  target->dir = dir_of(done);
  target->base = base;
  return {};
}

}  // namespace grelm_tool
