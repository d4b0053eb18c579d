#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/check-includes over the small tree in fixture/: clean as it
# stands, which takes in every kind of include the rules allow; then with
# one include across a rule put at the top of one file, case by case,
# where it must name that file, line 1 and the rule; then with a broken
# row in the rules, where it must stop on the rules themselves.
#
# Usage: check_includes_test.sh CHECKER
set -euo pipefail
checker=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-includes-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

fresh_tree() {
  rm -rf "$scratch/tree"
  cp -R "$here/fixture" "$scratch/tree"
}

# expect WHAT STATUS OUTPUT: the checker's status and its output, both
# streams, over the scratch tree.
expect() {
  local what=$1 want_status=$2 want=$3 got status=0
  got=$("$checker" "$scratch/tree" "$scratch/tree/include-rules" 2>&1) || status=$?
  if [[ $status != "$want_status" || $got != "$want" ]]; then
    printf 'FAIL: %s\n  status %s, wanted %s\n  output:\n%s\n  wanted:\n%s\n' \
      "$what" "$status" "$want_status" "$got" "$want"
    failed=1
  else
    echo "ok: $what"
  fi
}

fresh_tree
expect "the tree as it stands" 0 ""

summary="check-includes: includes across the rules of $scratch/tree/include-rules"
# file|the line put first in it|what the checker must say of it
cases=(
  'tools/top/top.cc|  #  include "low/hidden.h"|tools/top/top.cc:1: includes "low/hidden.h": tools/low/hidden.h is not a door of tools/low/ (its doors: low.h)'
  'tools/low/low.cc|#include "top/top.h"|tools/low/low.cc:1: includes "top/top.h": tools/top/top.h is not a door of tools/top/ (its doors: -)'
  'tools/low/low.cc|#include "core/core.h"|tools/low/low.cc:1: includes "core/core.h": tools/low/ may not include src/core/ (it may include: -)'
  'tools/low/low.cc|#include <core/core.h>|tools/low/low.cc:1: includes <core/core.h>: tools/low/ may not include src/core/ (it may include: -)'
  'src/io/io.h|#include "../core/core.h"|src/io/io.h:1: includes "../core/core.h": src/io/ may not include src/core/ (it may include: -)'
  'src/core/core.cc|#include "missing.h"|src/core/core.cc:1: includes "missing.h": no such file in the tree, nor a generated header that src/core/ may include'
  'tools/new/new.cc|#include "low/low.h"|tools/new/new.cc: no row of the rules holds its folder'
)
for row in "${cases[@]}"; do
  IFS='|' read -r file line message <<<"$row"
  fresh_tree
  mkdir -p "$(dirname "$scratch/tree/$file")"
  { printf '%s\n' "$line"; cat "$scratch/tree/$file" 2>/dev/null || true; } >"$scratch/line"
  mv "$scratch/line" "$scratch/tree/$file"
  expect "$file: $line" 1 "$message"$'\n'"$summary"
done

# the row put last in the rules => what the checker must say of it
rule_cases=(
  'tools/new | - => include-rules:9: a row is FOLDER | DOORS | MAY INCLUDE'
  'tools/new | - | tools/nowhere => include-rules:9: tools/new: tools/nowhere is no folder with a row here, nor a header in one'
  'tools/low | - | - => include-rules:9: a second row for tools/low'
)
for row in "${rule_cases[@]}"; do
  rule=${row%% => *} message=${row#* => }
  fresh_tree
  echo "$rule" >>"$scratch/tree/include-rules"
  expect "the rules with: $rule" 2 "$scratch/tree/$message"
done
exit "$failed"
