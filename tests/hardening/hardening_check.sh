#!/bin/bash
# hardening_check.sh <compile_commands.json> <source folder>... -- <program>...
#
# Checks that each program was built hardened: a position-independent
# executable, RELRO with every symbol bound at start (BIND_NOW), the stack
# protector linked in; and that every source file under the folders given
# was compiled with the stack protector and FORTIFY. FORTIFY is checked on
# the commands, since a program whose buffer sizes the compiler proves at
# build time has no checked call left to find in it.
set -uo pipefail
status=0
fail() {
  echo "FAIL: $1: $2"
  status=1
}

commands=$1
shift
folders=()
while (($#)) && [[ $1 != -- ]]; do
  folders+=("$1")
  shift
done
shift

for folder in "${folders[@]}"; do
  checked=0
  while IFS=$'\t' read -r file command; do
    checked=$((checked + 1))
    [[ $command == *-fstack-protector-strong* ]] || fail "$file" "compiled without the stack protector"
    [[ $command == *-D_FORTIFY_SOURCE=2* ]] || fail "$file" "compiled without FORTIFY"
  done < <(awk -v folder="$folder/" '
    /"command":/ { command = $0 }
    /"file":/ { file = $0; sub(/.*"file": *"/, "", file); sub(/".*/, "", file);
                if (index(file, folder) == 1) print file "\t" command }' "$commands")
  ((checked)) || fail "$folder" "no source compiled from it"
done

for program in "$@"; do
  [[ -x $program ]] || { fail "$program" "missing"; continue; }
  grep -q 'Type:[[:space:]]*DYN' < <(readelf -h "$program") ||
    fail "$program" "not a position-independent executable"
  grep -q 'GNU_RELRO' < <(readelf -lW "$program") || fail "$program" "no RELRO segment"
  grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bNOW\b|\(FLAGS_1\).*\bNOW\b' < <(readelf -dW "$program") ||
    fail "$program" "symbols are bound lazily (no BIND_NOW)"
  grep -q '__stack_chk_fail' < <(readelf --dyn-syms -W "$program") ||
    fail "$program" "no stack protector"
done
((status)) || echo "ok: ${folders[*]} $*"
exit $status
