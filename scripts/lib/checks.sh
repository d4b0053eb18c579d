# SPDX-License-Identifier: Apache-2.0
# Shared by the stages in scripts/stages/: a scratch folder removed on
# exit, and check NAME COMMAND..., which runs COMMAND with its output kept
# aside, prints "ok:" or "FAILED:" (with the tail of that output) and
# counts. finish TITLE prints the closing count, writes it to the file
# that $GRELM_STAGE_COUNTS names (when set) as "passed=N failed=N", the
# form that scripts/test reads, and fails when a check did. skip REASON
# says why a stage checks nothing here, writes "skipped=REASON" there, and
# ends the stage.
# build_cmake_consumer builds the C consumer the CMake way. Needs $root.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Stopped, a stage still runs its EXIT trap, which stops what it started.
trap 'exit 130' INT
trap 'exit 143' TERM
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

# within SECONDS COMMAND...: COMMAND, ended (its process group with it)
# where it has not ended within SECONDS: a server command that loops (a
# faulty module's configuration reading, say) then fails its check with a
# line that says so, rather than hold the stage for ever. Its status is
# COMMAND's, or 124 at the time limit. The limit for the stages' server
# commands is GRELM_SERVER_COMMAND_SECONDS (60 unless set), which
# scripts/mutate lowers for the mutants it runs.
server_command_seconds=${GRELM_SERVER_COMMAND_SECONDS:-60}
within() {
  local seconds=$1 status
  shift
  timeout -k 10 "$seconds" "$@"
  status=$?
  if ((status == 124 || status == 137)); then
    echo "time limit: $* did not end within $seconds s, so it was stopped" >&2
    status=124
  fi
  return "$status"
}

finish() {
  echo "$1: $passed passed, $failed failed"
  if [[ -n ${GRELM_STAGE_COUNTS:-} ]]; then
    echo "passed=$passed failed=$failed" >"$GRELM_STAGE_COUNTS"
  fi
  ((failed == 0))
}

skip() {
  echo "skipped: $1"
  if [[ -n ${GRELM_STAGE_COUNTS:-} ]]; then
    echo "skipped=$1" >"$GRELM_STAGE_COUNTS"
  fi
  exit 0
}

# Configures and builds the throwaway consumer project tests/packaging/install_consumer
# in DIR, and checks that find_package took grelm_entry from PACKAGE-DIR (the
# start of the path it found). Further arguments go to the configure.
build_cmake_consumer() {  # DIR PACKAGE-DIR CMAKE-ARGS...
  local dir=$1 package_dir=$2
  shift 2
  rm -rf "$dir"
  cmake -S "$root/tests/packaging/install_consumer" -B "$dir" -G Ninja -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCONSUMER_SOURCE="$root/tests/packaging/c_consumer.c" "$@" &&
    grep -F "grelm_entry_DIR:PATH=$package_dir" "$dir/CMakeCache.txt" &&
    cmake --build "$dir"
}
