#!/bin/bash
# Puts a delay on the lab client's link, both ways: the client's port moves
# from the lab's bridge to a bridge of its own, joined to the lab's bridge
# through a VDE hub and a wirefilter (these kernels have no netem). Meant
# for `netlab run --root-setup`, with the NETLAB_* variables set; the lab's
# teardown ends the two daemons with its namespaces.
#   delay_client_link.sh <one-way delay in ms>
set -euo pipefail
delay=${1:?one-way delay in ms}
ns=${NETLAB_NS_DNS:?run it from netlab --root-setup}
dir=$NETLAB_STATE_DIR/vde
mkdir -p "$dir"
ip -n "$ns" tuntap add dev tapa mode tap
ip -n "$ns" tuntap add dev tapb mode tap
ip -n "$ns" link add br1 type bridge mcast_snooping 0
ip -n "$ns" -batch - <<END
link set client nomaster
link set client master br1
link set tapa master br1
link set tapb master br0
link set tapa up
link set tapb up
link set br1 up
END
ip netns exec "$ns" vde_switch --daemon --hub --tap tapa --sock "$dir/switch" \
  </dev/null >"$dir/switch.log" 2>&1
ip netns exec "$ns" setsid -f sh -c \
  "sleep infinity | wirefilter -v $dir/switch:tap://tapb -d $delay" \
  </dev/null >"$dir/wirefilter.log" 2>&1
# Ready when a frame has crossed both ways.
for _ in $(seq 50); do
  ip netns exec "$NETLAB_NS_CLIENT" ping -c1 -W1 -q "$NETLAB_DNS_IP" >/dev/null 2>&1 && exit 0
  sleep 0.1
done
echo "no traffic across the delayed link" >&2
exit 1
