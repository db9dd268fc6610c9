#!/bin/bash
# Runs the silent-lookup benchmark on the real layer inside a network
# namespace of its own, whose only nameserver sits behind a link that drops
# every packet: the query never leaves the namespace and never gets an
# answer. Needs root. Usage: run_silent_netns.sh <resolve_bench> [host]
set -euo pipefail
bench=${1:?path to resolve_bench}
host=${2:-never.answers.test}
ns="rsbench-$$"

cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "/etc/netns/$ns"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up
# A veth pair with both ends in the namespace and the far end down: what
# goes out on silent0 is dropped, and the fixed neighbour entry spares ARP.
ip -n "$ns" link add silent0 type veth peer name silent1
ip -n "$ns" addr add 10.77.0.1/24 dev silent0
ip -n "$ns" link set silent0 up
ip -n "$ns" neigh add 10.77.0.2 lladdr 02:00:00:00:77:02 dev silent0 nud permanent

# ip netns exec lays these over /etc for the command it runs. One try that
# outlasts the page's 30-second limit.
mkdir -p "/etc/netns/$ns"
printf 'nameserver 10.77.0.2\noptions timeout:30 attempts:1\n' >"/etc/netns/$ns/resolv.conf"
printf '127.0.0.1 localhost\n' >"/etc/netns/$ns/hosts"
printf 'hosts: files dns\n' >"/etc/netns/$ns/nsswitch.conf"

status=0
ip netns exec "$ns" "$bench" --real "$host" || status=$?
# Where the queries went: dropped on the link inside the namespace.
ip -n "$ns" -s link show silent0 | sed -n '/TX:/,+1p'
exit $status
