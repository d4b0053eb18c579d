#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The version is typed in two places only, CMake's project(VERSION) and
# the latest entry of debian/changelog; everything else derives it from
# one of them. The upstream part of the Debian version must be the same.
#
# Usage: check_version.sh PROJECT-VERSION CHANGELOG
set -uo pipefail
version=$1 changelog=$2
deb_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
upstream=${deb_version#*:}
upstream=${upstream%-*}
if [[ $upstream != "$version" ]]; then
  echo "CMakeLists.txt says $version, $changelog says $deb_version (upstream ${upstream:-none})"
  exit 1
fi
echo "ok: version $version, Debian package $deb_version"
