// SPDX-License-Identifier: Apache-2.0
// `grelm-entry edit`'s copy of the group file for the editor: in a
// directory of its own, which only this user may enter, with the group
// file's own name, so that the editor's settings for that name apply.
// The directory is made under $TMPDIR only where no other user can take
// or swap what is made there, else under /tmp. It is held open and
// locked while the edit runs; the copy is made, read back and removed
// relative to it, never by path, and read back only while the path still
// names it. Removed with everything the editor left in it, unless kept,
// so that an edit that could not be written is not lost; a kept one is
// renamed so that it is never taken for one that a killed edit left.
#ifndef GRELM_TOOLS_WHOLE_PRIVATE_COPY_H
#define GRELM_TOOLS_WHOLE_PRIVATE_COPY_H

#include <string>
#include <string_view>
#include <vector>

namespace grelm_tool {

class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy();

  // Makes the directory and the copy, named `base`, holding `bytes`.
  // Returns 0, or the errno of the step that failed (`what` names it; an
  // errno of 0 with `what` set is a refusal that `what` says in full).
  // `notes` gets what the administrator should know: a $TMPDIR passed
  // over, and private directories of killed edits removed.
  int make(const std::string& base, std::string_view bytes, std::string* what,
           std::vector<std::string>* notes);

  // What the editor left in the copy: 0, or an errno (EINVAL where it is
  // no longer a regular file); or -1 where the directory's path no longer
  // names the directory made, so that nothing read there is trusted.
  int read(std::string* bytes) const;

  // Whether make() made the copy.
  bool ready() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& directory() const { return dir_path_; }

  // Keeps the copy, renamed to a name that no later edit removes.
  void keep();

 private:
  int parent_fd_ = -1;  // where the directory was made
  int dir_fd_ = -1;     // the directory, locked
  std::string parent_, dir_name_, dir_path_, base_, path_;
  bool kept_ = false;
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_PRIVATE_COPY_H
