// SPDX-License-Identifier: Apache-2.0
#include "access/permission.h"

#include <linux/posix_acl.h>

#include <algorithm>
#include <cstdio>

#include "access/accounts.h"

namespace grelm_tool {
namespace {

bool in_group(const Reader& reader, gid_t gid) {
  return std::find(reader.groups.begin(), reader.groups.end(), gid) != reader.groups.end();
}

// As getfacl writes an entry: "user:www-data:r-x", "mask::r--".
std::string entry_text(const AclEntry& entry) {
  std::string who;
  switch (entry.tag) {
    case ACL_USER_OBJ: who = "user:"; break;
    case ACL_USER: who = "user:" + user_name(entry.id); break;
    case ACL_GROUP_OBJ: who = "group:"; break;
    case ACL_GROUP: who = "group:" + group_name(entry.id); break;
    case ACL_MASK: who = "mask:"; break;
    case ACL_OTHER: who = "other:"; break;
    default: who = "tag " + std::to_string(entry.tag) + ":"; break;
  }
  return who + ":" + ((entry.perm & ACL_READ) ? "r" : "-") + ((entry.perm & ACL_WRITE) ? "w" : "-") +
         ((entry.perm & ACL_EXECUTE) ? "x" : "-");
}

struct AclVerdict {
  bool granted;
  std::string entries;  // those that decided it
};

bool grants(unsigned perm, unsigned want) { return (perm & want) == want; }

// The kernel's walk over the entries, which are in its order: the user's
// own entry, or the first of the user's groups' entries that grants what
// is wanted, limited by the mask; the others' entry only where no group
// entry applies at all.
AclVerdict check_acl(const struct stat& st, const std::vector<AclEntry>& acl,
                     const Reader& reader, unsigned want) {
  std::string matched;
  bool found = false;
  for (size_t i = 0; i < acl.size(); ++i) {
    const AclEntry& entry = acl[i];
    bool masked = false;
    switch (entry.tag) {
      case ACL_USER_OBJ:
        if (reader.uid == st.st_uid) return {grants(entry.perm, want), entry_text(entry)};
        continue;
      case ACL_USER:
        if (entry.id != reader.uid) continue;
        masked = true;
        break;
      case ACL_GROUP_OBJ:
      case ACL_GROUP: {
        gid_t gid = entry.tag == ACL_GROUP_OBJ ? st.st_gid : entry.id;
        if (!in_group(reader, gid)) continue;
        found = true;
        matched += (matched.empty() ? "" : ", ") + entry_text(entry);
        if (!grants(entry.perm, want)) continue;
        masked = true;
        break;
      }
      case ACL_MASK: continue;
      case ACL_OTHER:
        if (found) return {false, matched};
        return {grants(entry.perm, want), entry_text(entry)};
      default: return {false, entry_text(entry)};
    }
    if (masked) {
      for (size_t m = i + 1; m < acl.size(); ++m) {
        if (acl[m].tag != ACL_MASK) continue;
        if (!grants(entry.perm, want)) return {false, entry_text(entry)};
        return {grants(entry.perm & acl[m].perm, want),
                entry_text(entry) + " limited by " + entry_text(acl[m])};
      }
      return {grants(entry.perm, want), entry_text(entry)};
    }
  }
  return {false, "with no entry for others"};
}

std::string description(const struct stat& st) {
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owner " + user_name(st.st_uid) + ", group " + group_name(st.st_gid) + ", mode " + mode;
}

}  // namespace

std::string permission_denial(const struct stat& st, const std::vector<AclEntry>& acl,
                              const Reader& reader, unsigned want) {
  if (reader.uid == 0) return "";
  unsigned mode = st.st_mode;
  if (reader.uid == st.st_uid) return grants(mode >> 6, want) ? "" : description(st);
  if (!acl.empty() && (mode & S_IRWXG) != 0) {
    AclVerdict verdict = check_acl(st, acl, reader, want);
    return verdict.granted ? "" : description(st) + ", ACL " + verdict.entries;
  }
  unsigned bits = in_group(reader, st.st_gid) ? mode >> 3 : mode;
  return grants(bits, want) ? "" : description(st);
}

}  // namespace grelm_tool
