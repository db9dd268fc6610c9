#!/bin/bash
# A DESTDIR install, stripped, under a prefix of its own: every file of
# expected_files.txt in its place and nothing else, the icons in their
# sizes, the desktop entry and metainfo naming what was installed, and, as
# root, the ICMP helper with its capability.
set -euo pipefail
build=$1
expected=$(dirname "$0")/expected_files.txt
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=/opt/netsonde-test
DESTDIR=$root cmake --install "$build" --prefix "$prefix" --strip >/dev/null
top=$root$prefix
failed=0
fail() { echo "$*"; failed=1; }

diff -u "$expected" <(cd "$top" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the installed files are not those of $expected"

for exe in bin/netsonde libexec/netsonde-icmp-helper; do
  [[ -x $top/$exe ]] || { fail "$exe is not executable"; continue; }
  if readelf -S "$top/$exe" | grep -qE '\.symtab|\.debug_info'; then fail "$exe is not stripped"; fi
done

# A PNG holds its width and height as 32-bit numbers at bytes 16 to 23.
for png in "$top"/share/icons/hicolor/*x*/apps/netsonde.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  size=$(od -An -tu1 -j16 -N8 "$png" |
    awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [[ $size == "$folder" ]] || fail "icon in $folder is $size"
done

desktop=$top/share/applications/netsonde.desktop
# The entry and each of its actions name the same program.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | sort -u)
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ -x $top/bin/$exec_name ]] || fail "Exec=$exec_name names no installed program"
[[ -f $top/share/icons/hicolor/scalable/apps/$icon_name.svg ]] || fail "Icon=$icon_name names no installed icon"
grep -q "<launchable type=\"desktop-id\">netsonde.desktop</launchable>" \
  "$top"/share/metainfo/*.metainfo.xml || fail "the metainfo does not launch netsonde.desktop"

if [[ $(id -u) -ne 0 ]]; then
  ((failed)) && exit 1
  [[ ${CI:-} == true ]] && { echo "needs root for the helper's capability"; exit 1; }
  echo "files in place; not root, so the helper's capability is not checked"
  exit 77
fi
caps=$(getcap "$top/libexec/netsonde-icmp-helper")
[[ $caps == *"cap_net_raw=ep"* ]] || fail "helper without its capability: '$caps'"
exit $failed
