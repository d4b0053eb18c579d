# Shared by the scripts/check-* scripts: a scratch folder removed on exit,
# and check NAME COMMAND..., which runs COMMAND with its output kept aside,
# prints "ok:" or "FAILED:" (with the tail of that output) and counts.
# finish TITLE prints the closing count and fails when a check did.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0

check() {
  local name=$1
  shift
  if "$@" >"$scratch/log" 2>&1; then
    echo "ok:     $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    sed 's/^/    /' "$scratch/log" | tail -30
    failed=$((failed + 1))
  fi
}

finish() {
  echo "$1: $passed passed, $failed failed"
  ((failed == 0))
}
