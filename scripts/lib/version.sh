# SPDX-License-Identifier: Apache-2.0
# The project's version, as CMakeLists.txt's project(VERSION) states it,
# and the Debian package's, as debian/changelog's latest entry states it
# (tests/packaging/check_version.sh holds the two to each other). Needs $root.
version=$(sed -n 's/^project(grelm_entry VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
deb_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$root/debian/changelog")
if [[ -z $version || -z $deb_version ]]; then
  echo "error: no version in $root/CMakeLists.txt or $root/debian/changelog" >&2
  exit 1
fi
