#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Debian symbols file and the library's exports agree: every defined
# dynamic symbol, at its version, is listed, and nothing else is.
# Usage: check_symbols.sh SYMBOLS-FILE LIBRARY
set -euo pipefail
symbols=$1 library=$2
readelf=${READELF:-readelf}
exported=$("$readelf" --dyn-syms -W "$library" |
  awk '($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" {print $8}' |
  sed 's/@@\?/@/; /@/!s/$/@&/' | sed -E 's/^([^@]+)@$/\1@\1/' | sort)
listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$symbols" | sort)
if [[ $exported != "$listed" ]]; then
  echo "the symbols file and the library disagree (< library, > $symbols):"
  diff <(echo "$exported") <(echo "$listed") || true
  exit 1
fi
echo "ok: $(wc -l <<<"$listed") symbols, as $(basename "$symbols") lists them"
