#!/bin/bash
# Another process's ICMP for a test that runs as a user: root pings the lab's
# destination from the client every 10 ms with the payload "MARKED", once
# plainly and once with a time to live that ends at the second router, so
# that echo replies and time-exceeded reports of root's requests reach the
# client all through the test. Run by the lab runner (--root-setup); the
# runner ends the pings with the lab.
set -euo pipefail
for ttl in 64 2; do
  ip netns exec "$NETLAB_NS_CLIENT" \
    ping -q -i 0.01 -t "$ttl" -p 4d41524b4544 "$NETLAB_DEST_IP" </dev/null >/dev/null 2>&1 &
done
# Running before the command starts.
for _ in $(seq 50); do
  [[ $(ip netns pids "$NETLAB_NS_CLIENT" | wc -l) -ge 2 ]] && exit 0
  sleep 0.1
done
echo "foreign_ping.sh: the pings did not start" >&2
exit 1
