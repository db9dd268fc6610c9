#!/bin/bash
# Installing gives the ICMP helper its capability where it lands, whatever
# prefix the install is given. Needs root for setcap.
set -euo pipefail
build=$1
if [[ $(id -u) -ne 0 ]]; then
  [[ ${CI:-} == true ]] && { echo "needs root for setcap"; exit 1; }
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /opt/netsonde-test >/dev/null
helper=$root/opt/netsonde-test/libexec/netsonde-icmp-helper
[[ -x $helper ]] || { echo "no helper at $helper"; exit 1; }
caps=$(getcap "$helper")
[[ $caps == *"cap_net_raw=ep"* ]] || { echo "helper without its capability: '$caps'"; exit 1; }
echo "ok: $caps"
