# SPDX-License-Identifier: Apache-2.0
# copy_checkout ROOT DEST: the checkout's files, committed or not (but not
# ignored ones), copied to DEST, as a source tree to build packages from.
copy_checkout() {
  local root=$1 dest=$2
  mkdir -p "$dest"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    xargs -0 cp -P --parents -t "$dest")
}
