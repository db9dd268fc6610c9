#!/bin/bash
# Times the Trace and Ping pages (echo service and raw sockets) on the lab's
# three-router line against `traceroute -I -n -q 1`, and each page run once
# more through netsonde-icmp-helper. Needs root.
#   run_in_lab.sh <trace_bench binary> [runs] [netsonde-icmp-helper]
set -euo pipefail
bench=${1:?path to trace_bench}
runs=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
helper=${3:-$(cd "$(dirname "$bench")/../.." && pwd)/platform/helper/netsonde-icmp-helper}
netlab=$here/../../tests/netlab/netlab
command -v traceroute >/dev/null || { echo "traceroute is not installed" >&2; exit 1; }
[[ -x $helper ]] || { echo "no helper at $helper" >&2; exit 1; }
exec "$netlab" run --topology line3 -- \
  sh -c 'exec "$0" --runs "$1" --host "$NETLAB_DEST_NAME" --expect-hops 4 --helper "$2"' \
  "$bench" "$runs" "$helper"
