#!/bin/bash
# Times the Trace and Ping pages (echo service and raw sockets, window hidden
# and shown) against `traceroute -I -n -q 1`, and each page run once more
# through netsonde-icmp-helper. Needs root.
#   run_in_lab.sh <trace_bench binary> [runs] [netsonde-icmp-helper]
# TOPOLOGY=line3 (default): three routers, the destination 4 hops away.
# TOPOLOGY=long: thirty routers; the traces give up after 25 hops.
set -euo pipefail
bench=${1:?path to trace_bench}
runs=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
helper=${3:-$(cd "$(dirname "$bench")/../.." && pwd)/platform/helper/netsonde-icmp-helper}
netlab=$here/../../tests/netlab/netlab
topology=${TOPOLOGY:-line3}
case $topology in
  line3) hops=4 ;;
  long) hops=31 ;;
  *) echo "unknown topology $topology" >&2; exit 2 ;;
esac
command -v traceroute >/dev/null || { echo "traceroute is not installed" >&2; exit 1; }
[[ -x $helper ]] || { echo "no helper at $helper" >&2; exit 1; }
exec "$netlab" run --topology "$topology" -- \
  sh -c 'exec "$0" --runs "$1" --host "$NETLAB_DEST_NAME" --expect-hops "$3" --helper "$2"' \
  "$bench" "$runs" "$helper" "$hops"
