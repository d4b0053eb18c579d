# SPDX-License-Identifier: Apache-2.0
# Benchmark records: what scripts/bench, scripts/bench-nginx and
# scripts/bench-edit print is kept as a dated Markdown file under
# bench/records/, headed by the command, the commit and the machine, so
# that figures are read with their date and never typed in by hand.
# Needs $root.

# record_file NAME [EXT]: the path of today's record NAME, with -2, -3, ...
# when today has one already.
record_file() {
  local name=$1 ext=${2:-md} base path n=1
  mkdir -p "$root/bench/records"
  base=$root/bench/records/$(date -u +%F)-$name
  path=$base.$ext
  while [[ -e $path ]]; do
    n=$((n + 1))
    path=$base-$n.$ext
  done
  echo "$path"
}

# record_header COMMAND: the head of a record, for the command as run.
record_header() {
  local cpu
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  echo "# \`$1\`, $(date -u +%F)"
  echo
  echo "- commit: $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
  echo "- machine: $(uname -m), $(nproc) CPUs (${cpu:-unknown}), $(uname -sr)"
  echo
}
