#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Proves from the ELF file what the shipped library promises its users:
# names, exports, run-time dependencies and hardening.
#
# Usage: check_elf.sh LIBRARY ARCH VERSION SYMBOL...
#   LIBRARY  the built libgrelm_entry.so.X.Y.Z
#   ARCH     x86_64 or aarch64: which branch-protection marks to demand
#   VERSION  X.Y.Z, the project's version, which the file name must carry
#   SYMBOL   every function the library must export, and nothing else
set -uo pipefail

lib=$1 arch=$2 version=$3
shift 3
expected_symbols=$(printf '%s\n' "$@" | sort)
readelf=${READELF:-readelf}
failures=0

check() {  # check WHAT OK-CONDITION-EXIT-STATUS DETAIL
  local what=$1 status=$2 detail=$3
  if [[ $status -eq 0 ]]; then
    echo "ok:      $what ($detail)"
  else
    echo "MISSING: $what ($detail)"
    failures=$((failures + 1))
  fi
}

dynamic=$("$readelf" -W -d "$lib")
headers=$("$readelf" -W -l "$lib")
notes=$("$readelf" -W -n "$lib")
# Defined dynamic symbols, without the version node that names the ABI.
defined=$("$readelf" -W --dyn-syms "$lib" |
  awk 'NR > 3 && $5 != "LOCAL" && $7 != "UND" && $7 != "ABS" && $8 != "" {
         sub(/@.*/, "", $8); print $8}' | sort -u)
undefined=$("$readelf" -W --dyn-syms "$lib" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')

name=$(basename "$lib")
[[ $name == "libgrelm_entry.so.$version" ]]; check "file name libgrelm_entry.so.$version" $? "$name"

soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")
[[ $soname == "libgrelm_entry.so.${version%%.*}" ]]
check "soname libgrelm_entry.so.${version%%.*}" $? "${soname:-none}"

[[ $defined == "$expected_symbols" ]]
check "exactly the $# public functions exported" $? "$(echo $defined)"

# On aarch64 glibc keeps the stack protector's guard, __stack_chk_guard, in
# its dynamic linker, so every protected library there (GLib's too) needs
# ld-linux-aarch64.so.1: a part of libc that every process has loaded.
allowed="libc.so.6 libglib-2.0.so.0"
[[ $arch == aarch64 ]] && allowed="ld-linux-aarch64.so.1 $allowed"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | sort | tr '\n' ' ')
[[ $needed == "$allowed " ]]; check "NEEDED only $allowed" $? "$needed"

grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"; check "BIND_NOW" $? "immediate binding"
grep -q 'GNU_RELRO' <<<"$headers"; check "GNU_RELRO" $? "read-only relocations"
! grep -q 'TEXTREL' <<<"$dynamic"; check "no TEXTREL" $? "position-independent text"

stack=$(awk '$1 == "GNU_STACK" {print $7}' <<<"$headers")
[[ -n $stack && $stack != *E* ]]; check "non-executable GNU_STACK" $? "flags ${stack:-absent}"

grep -qx '__stack_chk_fail' <<<"$undefined"; check "stack protector" $? "uses __stack_chk_fail"

case $arch in
  x86_64) marks=("IBT" "SHSTK"); prefix="x86 feature:" ;;
  aarch64) marks=("BTI" "PAC"); prefix="AArch64 feature:" ;;
  *) echo "unknown architecture $arch"; exit 2 ;;
esac
feature=$(grep -F "$prefix" <<<"$notes" | sed 's/.*feature: *//')
for mark in "${marks[@]}"; do
  grep -qw "$mark" <<<"$feature"; check "$mark mark in the GNU property note" $? "${feature:-no note}"
done

if ((failures > 0)); then
  echo "$name: $failures check(s) failed"
  exit 1
fi
echo "$name ($arch): every check passed"
