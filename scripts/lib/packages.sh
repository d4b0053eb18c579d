# SPDX-License-Identifier: Apache-2.0
# Checks of built Debian packages, shared by the native and arm64 package
# checks. Needs $root and $scratch (scripts/lib/checks.sh).
source "$root/scripts/lib/tree.sh"
source "$root/scripts/lib/version.sh"

# check_debug_symbols DIST ARCH READELF: the library, the program and the
# nginx and Apache modules are shipped stripped, without .comment, and the -dbgsym package of each holds
# its debug information under its build ID.
check_debug_symbols() {
  local dist=$1 arch=$2 readelf=$3 pair package binary dir id debug
  for pair in libgrelm-entry0:usr/lib/*/libgrelm_entry.so.$version grelm-entry-tools:usr/bin/grelm-entry \
    libnginx-mod-http-grelm-group:usr/lib/nginx/modules/ngx_http_grelm_group_module.so \
    libapache2-mod-authz-grelm-group:usr/lib/apache2/modules/mod_authz_grelm_group.so; do
    package=${pair%%:*}
    dir=$scratch/dbgsym-$package-$arch
    rm -rf "$dir" && mkdir -p "$dir"
    dpkg-deb -x "$dist/${package}_${deb_version}_$arch.deb" "$dir" &&
      dpkg-deb -x "$dist/${package}-dbgsym_${deb_version}_$arch.deb" "$dir" || return 1
    binary=$(echo "$dir"/${pair#*:})
    id=$("$readelf" -n "$binary" | awk '/Build ID/ {print $3}')
    debug=$dir/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    echo "$package: $(basename "$binary"), build ID $id"
    [[ -n $id && -f $debug ]] || { echo "no $debug"; return 1; }
    if "$readelf" -SW "$binary" | grep -Eq ' \.(comment|symtab|debug_info) '; then
      echo "$binary is not stripped"; return 1
    fi
    "$readelf" -SW "$debug" | grep -q ' \.debug_info ' || { echo "$debug has no .debug_info"; return 1; }
  done
}

# lint_packages CHANGES: lintian over the .changes file, the packages and
# the .buildinfo it lists; info and pedantic tags are shown, and an error
# or a warning fails.
lint_packages() {
  local out
  out=$(lintian --pedantic --display-info --tag-display-limit 0 "$1" 2>&1 | grep -v 'root privileges')
  echo "$out"
  [[ -n $(sed -n 's/^Files:/x/p' "$1") ]] || { echo "$1 is not a .changes file"; return 1; }
  ! grep -Eq '^[EW]:' <<<"$out"
}

# check_symbols_gate: a symbols file that lists an export the library lacks
# and leaves out one that it has makes the package build fail, saying both.
check_symbols_gate() {
  local tree=$scratch/gate/libgrelm-entry-$version symbols log=$scratch/gate/build.log
  copy_checkout "$root" "$tree"
  symbols=$tree/debian/libgrelm-entry0.symbols
  sed -i '/ grelm_entry_free_groups@/d' "$symbols"
  echo " grelm_entry_not_there@GRELM_ENTRY_0 $version" >>"$symbols"
  if (cd "$tree" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
    echo "the build passed with a wrong symbols file"; return 1
  fi
  grep -E 'dpkg-gensymbols|^[-+] ' "$log"
  grep -q 'dpkg-gensymbols: error' "$log" && grep -q '^+ *grelm_entry_free_groups@' "$log" &&
    grep -q '^- *grelm_entry_not_there@' "$log"
}
