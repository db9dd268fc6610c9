#!/bin/bash
# The lab's destination for the probe tests, set up as root by the runner
# (--root-setup) before a command that may run as a user who could not:
# its first address drops ICMP echo requests (the second still answers),
# and it listens on TCP port 443 in both families.
#   probe_lab_setup.sh LISTENER
set -euo pipefail
listener=${1:?usage: $0 LISTENER}
ip netns exec "$NETLAB_NS_DEST" nft -f - <<NFT
table inet probelab {
  chain in {
    type filter hook input priority 0;
    ip daddr $NETLAB_DEST_IP icmp type echo-request drop
    ip6 daddr $NETLAB_DEST_IP6 icmpv6 type echo-request drop
  }
}
NFT
ip netns exec "$NETLAB_NS_DEST" setsid "$listener" 443 </dev/null >/dev/null 2>&1 &
for _ in $(seq 50); do
  ip netns exec "$NETLAB_NS_DEST" ss -Hltn 'sport = :443' | grep -q . && exit 0
  sleep 0.1
done
echo "probe_lab_setup.sh: nothing listens on port 443" >&2
exit 1
