#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completion of grelm-entry, loaded into bash as bash-completion
# loads it, its function called as bash calls it (COMP_WORDS, COMP_CWORD)
# with the built program as the command word: commands, options and
# group names from a --file, and nothing run that the file names.
#
# Usage: check_completion.sh COMPLETION_SCRIPT PROGRAM [EMULATOR WORDS...]
#   EMULATOR  what runs a cross-built PROGRAM (CMAKE_CROSSCOMPILING_EMULATOR)
set -uo pipefail
script=$1 program=$2
shift 2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The completion runs the command word itself: a cross-built program gets
# a wrapper that starts it under its emulator.
if (($#)); then
  printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "$@" "$program")" >"$dir/grelm-entry"
  chmod +x "$dir/grelm-entry"
  program=$dir/grelm-entry
fi
# shellcheck source=/dev/null
source "$script" || { echo "cannot load $script"; exit 1; }
[[ $(complete -p grelm-entry) == "complete -F _grelm_entry grelm-entry" ]] ||
  { echo "no completion registered for grelm-entry"; exit 1; }

file=$dir/group_auth
printf '%s\n' 'admins:alice' 'audit:bob' 'staff:carol' 'admins:dave' 'old admins :erin' \
  '# owner: web team' "\$(touch $dir/ran):x" 'notes' 'empty:' >"$file"
printf 'web:a\r\n' >"$dir/crlf"
mkfifo "$dir/fifo"

failures=0
# expect WANTED WORD...: the completion of the last WORD, its candidates
# separated by "|", in order.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$(($# ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _grelm_entry
  local got
  got=$(IFS='|'; echo "${COMPREPLY[*]}")
  if [[ $got == "$wanted" ]]; then
    echo "ok: grelm-entry $*"
  else
    echo "FAILED: grelm-entry $*: got '$got', wanted '$wanted'"
    ((failures++))
  fi
}

# The commands are the program's own, as its help lists them.
commands=$("$program" help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' | paste -sd'|')
[[ $commands == *add*remove* ]] || { echo "the help lists no commands: '$commands'"; exit 1; }
expect "$commands" ''
expect 'add' ad
expect 'groups' --file "$file" gr
expect "$commands" help ''
expect 'members' help mem
# Options: those that the command takes, and only those.
expect '--dry-run' add --dr
expect '--reader=' check --rea
expect '' groups --dry
expect '--all|--absent-ok|--audit-note=' remove --a
expect '--mode=' add --mo
expect '' check --mo
# Group names, from the file that the line names, each once, quoted for
# the shell; none where the word is a user.
expect 'admins|audit' members --file "$file" a
expect 'admins|audit|staff|old\ admins\ |\#\ owner|\$\(touch\ '"${dir// /\\ }"'/ran\)|empty' \
  add -f "$file" ''
expect 'old\ admins\ ' members "-f$file" 'old\ '
expect 'old\ admins\ ' members --file "$file" admins old
expect 'admins' --file = "$file" remove adm
expect '' add --file "$file" admins a
expect '' remove --all --file "$file" a
expect 'admins' remove --file "$file" --dry-run adm
expect 'web' members --file "$dir/crlf" w
# Only names that print as they are: none with a control byte or a
# backslash.
printf 'b\\ad:x\nb\001:y\nbee:z\nbe\r:w\n' >"$dir/odd"
expect 'bee' members --file "$dir/odd" b
# A thousand names at most, the first ones.
seq -f 'n%g:x' 1 1500 >"$dir/many"
expect "$(seq -f 'n%g' 1 1000 | paste -sd'|')" members --file "$dir/many" n
# What is not a regular file is not read: no hang, no names.
expect '' members --file "$dir/fifo" ''
expect '' members --file "$dir/missing" ''
expect 'root' check --reader roo
expect 'restore' rest
expect '--from-htgroup=|--from=' import --fro
expect "$dir/crlf" import --from "$dir/cr"
# A group name 4 MB long: read in one pass, as a longer file is (in the
# square of its length it took minutes). The limit is a thousand times
# what the pass takes, so that only a pass that is not linear meets it.
big=$dir/big
{ head -c 4000000 /dev/zero | tr '\0' g; printf ':x\nzeta:y\nzed:z\nzeta:w\n'; } >"$big"
# shellcheck disable=SC2016
got=$(timeout 120 bash -c 'source "$1"
  COMP_WORDS=("$2" members --file "$3" ze) COMP_CWORD=4
  COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
  _grelm_entry
  IFS="|"; echo "${COMPREPLY[*]}"' _ "$script" "$program" "$big")
if [[ $got == 'zeta|zed' ]]; then
  echo "ok: a group name of 4 MB"
else
  echo "FAILED: a group name of 4 MB: got '${got:0:80}', wanted 'zeta|zed'"
  ((failures++))
fi
[[ ! -e $dir/ran ]] || { echo "FAILED: completing ran a command named in the file"; ((failures++)); }

((failures == 0)) || { echo "$failures completion checks failed"; exit 1; }
echo "completion: all checks passed"
