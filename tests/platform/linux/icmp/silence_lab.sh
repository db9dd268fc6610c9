#!/bin/bash
# Silences part of a lab, run by the lab runner as root (--root-setup) before
# a command that runs as a user who could not do it:
#   silence_lab.sh dest      the destination ignores echo requests
#   silence_lab.sh routers   the routers send no time-exceeded reports
set -euo pipefail
case ${1:-} in
  dest)
    ip netns exec "$NETLAB_NS_DEST" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 ;;
  routers)
    for ns in "$NETLAB_NS_R1" "$NETLAB_NS_R2" "$NETLAB_NS_R3"; do
      ip netns exec "$ns" nft -f - <<'NFT'
table ip unpriv {
  chain out {
    type filter hook output priority 0;
    icmp type time-exceeded drop
  }
}
NFT
    done ;;
  *) echo "usage: $0 dest|routers" >&2; exit 2 ;;
esac
