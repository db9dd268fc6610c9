#!/bin/bash
# Times the Trace and Ping pages (echo service and raw sockets) on the lab's
# three-router line, twice: as root, where every page's ICMP goes on raw
# sockets, and as the user nobody with the ICMP helper given its capability,
# where all of it goes through the helper; as root also against
# `traceroute -I -n -q 1`. Needs root.
#   run_in_lab.sh <trace_bench binary> [runs] [netsonde-icmp-helper]
set -euo pipefail
bench=${1:?path to trace_bench}
runs=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
helper=${3:-$(cd "$(dirname "$bench")/../.." && pwd)/platform/helper/netsonde-icmp-helper}
netlab=$here/../../tests/netlab/netlab
command -v traceroute >/dev/null || { echo "traceroute is not installed" >&2; exit 1; }
[[ -x $helper ]] || { echo "no helper at $helper" >&2; exit 1; }
run='b=$0; r=$1; shift; exec "$b" --runs "$r" --host "$NETLAB_DEST_NAME" --expect-hops 4 "$@"'

echo "== raw ICMP sockets (root)"
"$netlab" run --topology line3 -- sh -c "$run" "$bench" "$runs" | tee /tmp/trace_bench_raw.$$
echo "== through netsonde-icmp-helper (nobody)"
"$netlab" run --topology line3 --as-user nobody:nogroup --helper-with-cap "$helper" -- \
  sh -c "$run" "$bench" "$runs" --no-traceroute | tee /tmp/trace_bench_helper.$$

median() { awk -v what="$1" 'index($0, what) == 1 { print $(NF - 9) }' "$2"; }
for what in "Trace page, echo service" "Trace page, raw sockets" "Ping page, echo service" \
            "Ping page, raw sockets"; do
  awk -v what="$what" -v raw="$(median "$what" /tmp/trace_bench_raw.$$)" \
      -v via="$(median "$what" /tmp/trace_bench_helper.$$)" \
      'BEGIN { printf "ratio helper / raw, %-26s %.2f\n", what ":", via / raw }'
done
rm -f /tmp/trace_bench_raw.$$ /tmp/trace_bench_helper.$$
