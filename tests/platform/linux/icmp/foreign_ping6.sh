#!/bin/bash
# Another process's ICMPv6 for a lab test: root pings the lab's destination
# from the client every 10 ms, once plainly and once with a hop limit that
# ends at the second router, so that echo replies and hop-limit reports of
# root's requests reach the client all through the test. Run by the lab
# runner (--root-setup); the runner ends the pings with the lab.
set -euo pipefail
for hops in 64 2; do
  ip netns exec "$NETLAB_NS_CLIENT" \
    ping -6 -q -i 0.01 -t "$hops" "$NETLAB_DEST_IP6" </dev/null >/dev/null 2>&1 &
done
for _ in $(seq 50); do
  [[ $(ip netns pids "$NETLAB_NS_CLIENT" | wc -l) -ge 2 ]] && exit 0
  sleep 0.1
done
echo "foreign_ping6.sh: the pings did not start" >&2
exit 1
