#!/bin/bash
# Fails, naming the files, when clang-format would change any C++ file that
# git tracks.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
changed=()
for f in "${files[@]}"; do
  clang-format --style=file "$f" | cmp -s - "$f" || changed+=("$f")
done
if ((${#changed[@]})); then
  printf 'clang-format would change:\n' >&2
  printf '  %s\n' "${changed[@]}" >&2
  exit 1
fi
echo "clang-format leaves all ${#files[@]} files unchanged"
