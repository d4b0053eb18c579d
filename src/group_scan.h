// Finding the groups whose member lists name a user, in a group file's bytes.
#ifndef GRELM_GROUP_SCAN_H
#define GRELM_GROUP_SCAN_H

#include <cstddef>

namespace grelm {

// At most this many groups make an answer; a user named by more gets none.
inline constexpr size_t kMaxGroups = 4;

// Scans the group lines in [data, data + size) for members equal to the
// `user_size` bytes at `user`. Returns the names of the groups that list
// the user, in file order, as a NULL-terminated vector of kMaxGroups + 1
// slots that the caller releases with g_strfreev(); or NULL when no line,
// or more than kMaxGroups lines, list the user.
//
// A group line is name:members, split at its first colon only; members are
// separated by commas and compared byte for byte. Lines that hold a NUL
// byte never match, and neither does the empty user name: an empty member
// (a stray comma) grants nothing.
char** scan_groups(const char* data, size_t size, const char* user, size_t user_size);

}  // namespace grelm

#endif  // GRELM_GROUP_SCAN_H
