#!/bin/bash
# Measures the window during each kind of wait on a silent network (see
# wait_bench.cpp), every kind and measure in a lab of its own, side by side.
# Needs root.
#   run_in_lab.sh <wait_bench binary>
set -euo pipefail
bench=$(realpath "${1:?path to wait_bench}")
here=$(cd "$(dirname "$0")" && pwd)
netlab=$here/../../tests/netlab/netlab

silent_dest='ip netns exec "$NETLAB_NS_DEST" sysctl -qw net.ipv4.icmp_echo_ignore_all=1'
silent_routers='for ns in "$NETLAB_NS_R1" "$NETLAB_NS_R2" "$NETLAB_NS_R3"; do
  ip netns exec "$ns" nft add table ip bench
  ip netns exec "$ns" nft add chain ip bench out "{ type filter hook output priority 0; }"
  ip netns exec "$ns" nft add rule ip bench out icmp type time-exceeded drop
done'
silent_server="ip netns exec \"\$NETLAB_NS_DEST\" setsid '$bench' --serve-silent \"\$NETLAB_DEST_IP\" </dev/null >/dev/null 2>&1 &
for i in \$(seq 50); do ip netns exec \"\$NETLAB_NS_DEST\" ss -Hltn 'sport = :79' | grep -q . && break; sleep 0.1; done"
silent_resolver='ip netns exec "$NETLAB_NS_DNS" nft add table inet bench
ip netns exec "$NETLAB_NS_DNS" nft add chain inet bench in "{ type filter hook input priority 0; }"
ip netns exec "$NETLAB_NS_DNS" nft add rule inet bench in udp dport 53 drop
ip netns exec "$NETLAB_NS_DNS" nft add rule inet bench in tcp dport 53 drop'
dropping_dest='ip netns exec "$NETLAB_NS_DEST" nft add table inet bench
ip netns exec "$NETLAB_NS_DEST" nft add chain inet bench in "{ type filter hook input priority 0; }"
ip netns exec "$NETLAB_NS_DEST" nft add rule inet bench in tcp dport 79 drop'

setup_for() {
  case $1 in
    ping|echo) echo "$silent_dest" ;;
    trace) echo "$silent_routers" ;;
    finger) echo "$silent_server" ;;
    connect) echo "$dropping_dest" ;;
    local) echo "$silent_resolver" ;;
  esac
}

# The local host name goes to the silent resolver, which gives up after 20 s;
# the destination is pinged by its address, and its reverse name comes from
# the hosts file.
dest_ip=10.213.4.2
host_for() {
  case $1 in
    local) echo "$dest_ip" ;;
    *) echo '$NETLAB_DEST_NAME' ;;
  esac
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
kinds="ping echo trace finger connect local"
for kind in $kinds; do
  args=()
  [[ $kind == local ]] && args=(--hosts-line "$dest_ip dest.netlab.test" --resolv-options "timeout:20 attempts:1")
  for measure in gap cpu; do
    QT_QPA_PLATFORM=offscreen "$netlab" run "${args[@]}" --root-setup "$(setup_for $kind)" -- \
      sh -c "exec \"\$0\" --kind \"\$1\" --measure \"\$2\" --host \"$(host_for $kind)\"" \
      "$bench" "$kind" "$measure" >"$out/$kind.$measure" 2>"$out/$kind.$measure.err" &
  done
done
wait
for kind in $kinds; do
  for measure in gap cpu; do
    grep -h " $measure " "$out/$kind.$measure" || { echo "$kind $measure failed:"; tail -5 "$out/$kind.$measure.err"; }
  done
done
