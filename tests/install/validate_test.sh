#!/bin/bash
# The desktop entry, the AppStream metainfo and the manual pages pass the
# tools that distributions check them with.
set -uo pipefail
src=$1 build=$2
failed=0
fail() { echo "$*"; failed=1; }

said=$(desktop-file-validate "$src/data/netsonde.desktop" 2>&1)
[[ $? == 0 && -z $said ]] || fail "desktop-file-validate: $said"
said=$(appstreamcli validate --no-net "$build/data/org.example.netsonde.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $said"
for page in netsonde.1 netsonde-icmp-helper.8; do
  said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$build/data/$page" 2>&1 >/dev/null)
  [[ -z $said ]] || fail "man $page: $said"
done
exit $failed
