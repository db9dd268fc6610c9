#!/bin/bash
# The Debian package that cpack builds from this build folder: the files of
# a DESTDIR install under /usr, dependencies from dpkg-shlibdeps, a postinst
# that gives the helper its capability and says so when it cannot, and no
# error or warning from lintian.
set -euo pipefail
build=$1
expected=$(dirname "$0")/expected_files.txt
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/netsonde_*.deb)
failed=0
fail() { echo "$*"; failed=1; }

diff -u <(sed 's|^|usr/|' "$expected") \
  <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the package's files are not those of $expected"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Depends) == *libqt6widgets6* && $(field Depends) == *libc6* &&
   $(field Depends) == *libseccomp2* ]] ||
  fail "Depends lacks what dpkg-shlibdeps finds: '$(field Depends)'"
[[ $(field Recommends) == libcap2-bin ]] || fail "Recommends: '$(field Recommends)'"
[[ $(field Maintainer) == "Netsonde <netsonde@example.org>" ]] || fail "Maintainer: '$(field Maintainer)'"

dpkg-deb -e "$deb" "$out/control"
postinst=$out/control/postinst
[[ -x $postinst ]] || fail "no executable postinst"
grep -qx 'helper=/usr/libexec/netsonde-icmp-helper' "$postinst" ||
  fail "postinst does not name the packaged helper"
# Without setcap, and with a setcap that fails: the postinst still succeeds
# (the package installs) and says why Ping and Trace stay closed.
mkdir "$out/nothing" "$out/failing"
printf '#!/bin/sh\nexit 1\n' >"$out/failing/setcap"
chmod +x "$out/failing/setcap"
for case in nothing:"setcap not found" failing:"failed"; do
  path=${case%%:*} want=${case#*:}
  said=$(PATH=$out/$path /bin/sh "$postinst" configure 2>&1) || fail "postinst with $path setcap fails"
  [[ $said == *"$want"* ]] || fail "postinst with $path setcap said: '$said'"
done

tags=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
[[ -z $tags ]] || fail "lintian: $tags"
exit $failed
