// SPDX-License-Identifier: Apache-2.0
#include "replace/attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace grelm_tool {
namespace {

bool unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// The names of the extended attributes of `fd`, each ended by a NUL, as
// flistxattr() gives them; empty where the file system has none.
Fault attribute_names(int fd, std::vector<char>* names) {
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0 && unsupported(errno)) size = 0;
    if (size < 0) return {"cannot list its extended attributes", errno};
    names->resize(static_cast<size_t>(size));
    if (size == 0) return {};
    size = flistxattr(fd, names->data(), names->size());
    // errno only where the call failed: a success leaves it as it was.
    if (size >= 0) {
      names->resize(static_cast<size_t>(size));
      return {};
    }
    if (errno != ERANGE) return {"cannot list its extended attributes", errno};
    // They grew meanwhile: their size again.
  }
}

template <typename Visit>
void for_each_name(const std::vector<char>& names, Visit visit) {
  for (size_t at = 0; at < names.size(); at += strlen(names.data() + at) + 1) {
    visit(names.data() + at);
  }
}

// The value of attribute `name` of `fd`, or the errno of reading it.
int attribute_value(int fd, const char* name, std::vector<char>* value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return errno;
    value->resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    size = fgetxattr(fd, name, value->data(), value->size());
    if (size >= 0) {
      value->resize(static_cast<size_t>(size));
      return 0;
    }
    if (errno != ERANGE) return errno;
    // It grew meanwhile: its size again.
  }
}

// Takes off `to` what `from` lacks: an inherited ACL, a label given at
// creation.
Fault remove_extra_attributes(const std::vector<char>& from_names, int to) {
  std::vector<char> to_names;
  if (Fault fault = attribute_names(to, &to_names); fault.failed()) {
    return {"cannot list the new file's extended attributes", fault.error};
  }
  std::unordered_set<std::string> wanted;
  for_each_name(from_names, [&](const char* name) { wanted.insert(name); });
  Fault fault;
  for_each_name(to_names, [&](const char* name) {
    if (fault.failed() || wanted.contains(name)) return;
    if (fremovexattr(to, name) != 0 && errno != ENODATA) {
      fault = {std::string("cannot take the extended attribute ") + name +
                   " that the old file lacks off the new file",
               errno};
    }
  });
  return fault;
}

bool is_access_acl(const char* name) { return strcmp(name, "system.posix_acl_access") == 0; }

// The access ACL goes last: until then the mode's group and other bits
// are clear, so the other attributes (a label, user data) are given while
// the file grants no one but its owner anything.
Fault copy_attributes(const std::vector<char>& names, int from, int to) {
  std::vector<char> value, now;
  Fault fault;
  auto copy = [&](const char* name) {
    if (fault.failed()) return;
    if (int error = attribute_value(from, name, &value); error != 0) {
      fault = {std::string("cannot read its extended attribute ") + name, error};
      return;
    }
    // A security module may have given the new file the same label
    // already, and setting it may need a privilege that the user lacks.
    if (attribute_value(to, name, &now) == 0 && now == value) return;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      fault = {std::string("cannot give the new file its extended attribute ") + name, errno};
    }
  };
  for_each_name(names, [&](const char* name) {
    if (!is_access_acl(name)) copy(name);
  });
  for_each_name(names, [&](const char* name) {
    if (is_access_acl(name)) copy(name);
  });
  return fault;
}

}  // namespace

Fault copy_access(int from, const struct stat& old, int to) {
  // Never wider than the old file at any step: the new file keeps only
  // the owner's bits the old one has until its access is all given, and a
  // directory's default ACL is masked off with the group bits. So a run
  // killed between any two steps leaves a file that grants no one what the
  // old file denies.
  if (fchmod(to, old.st_mode & 0700) != 0) return {"cannot set the new file's mode", errno};
  struct stat now;
  if (fstat(to, &now) != 0) return {"cannot read the new file's status", errno};
  // Only where it differs: an owner may not chown, even to itself, on some
  // file systems. chown() clears set-id bits, so the full mode comes after.
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(to, old.st_uid, old.st_gid) != 0) {
    return {"cannot give the new file the owner " + std::to_string(old.st_uid) + ":" +
                std::to_string(old.st_gid) + " of the old one",
            errno};
  }
  std::vector<char> names;
  if (Fault fault = attribute_names(from, &names); fault.failed()) return fault;
  if (Fault fault = remove_extra_attributes(names, to); fault.failed()) return fault;
  // Setting the access ACL gives the mode's permission bits the old file's
  // (its mask and other entries); the set-id and sticky bits come last.
  if (Fault fault = copy_attributes(names, from, to); fault.failed()) return fault;
  if (fchmod(to, old.st_mode & 07777) != 0) return {"cannot set the new file's mode", errno};
  return {};
}

Fault give_new_file_access(int to, const NewFileAccess& access) {
  // As for the old file's access: only the owner's bits of the mode until
  // the owner is given, so that neither the creator's group nor the new
  // owner's has a moment with more than the mode grants.
  if (fchmod(to, access.mode & 0700) != 0) return {"cannot set the new file's mode", errno};
  struct stat now;
  if (fstat(to, &now) != 0) return {"cannot read the new file's status", errno};
  uid_t owner = access.owner == static_cast<uid_t>(-1) ? now.st_uid : access.owner;
  gid_t group = access.group == static_cast<gid_t>(-1) ? now.st_gid : access.group;
  if ((owner != now.st_uid || group != now.st_gid) && fchown(to, owner, group) != 0) {
    return {"cannot give the new file the owner " + std::to_string(owner) + ":" +
                std::to_string(group),
            errno};
  }
  if (fchmod(to, access.mode & 07777) != 0) return {"cannot set the new file's mode", errno};
  return {};
}

}  // namespace grelm_tool
