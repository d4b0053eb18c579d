// `grelm-entry edit`'s copy of the group file for the editor: in a
// directory of its own, which only this user may enter, under $TMPDIR (or
// /tmp), with the group file's own name, so that the editor's settings for
// that name apply. Removed with everything the editor left beside it,
// unless kept, so that an edit that could not be written is not lost.
#ifndef GRELM_TOOLS_WHOLE_PRIVATE_COPY_H
#define GRELM_TOOLS_WHOLE_PRIVATE_COPY_H

#include <string>
#include <string_view>

namespace grelm_tool {

class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy();

  // Makes the directory and the copy, named `base`, holding `bytes`.
  // Returns 0, or the errno of the step that failed (`what` names it).
  int make(const std::string& base, std::string_view bytes, std::string* what);

  // What the editor left at the copy's path: 0, or an errno (EINVAL where
  // it is no longer a regular file).
  int read(std::string* bytes) const;

  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string dir_, path_;
  bool kept_ = false;
};

}  // namespace grelm_tool

#endif  // GRELM_TOOLS_WHOLE_PRIVATE_COPY_H
