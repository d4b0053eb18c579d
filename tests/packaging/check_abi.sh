#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares the built library's ABI with the committed baseline and fails on
# any difference, compatible or not.
#
# Usage: check_abi.sh BASELINE LIBRARY
set -uo pipefail
baseline=$1 lib=$2
report=$(abidiff --no-show-locs "$baseline" "$lib")
status=$?
if ((status == 0)); then
  echo "ABI of $(basename "$lib") matches $(basename "$baseline")"
  exit 0
fi
echo "$report"
echo
echo "The library's ABI differs from the baseline $baseline (abidiff status $status)."
echo "If the change is deliberate (and the soname or symbol versions say so),"
echo "update the baselines with scripts/update-abi and commit them."
exit 1
