#!/bin/bash
# Times the Trace page (echo service and raw sockets) against
# `traceroute -I -n -q 1` on the lab's three-router line. Needs root.
#   run_in_lab.sh <trace_bench binary> [runs]
set -euo pipefail
bench=${1:?path to trace_bench}
runs=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
netlab=$here/../../tests/netlab/netlab
command -v traceroute >/dev/null || { echo "traceroute is not installed" >&2; exit 1; }
exec "$netlab" run --topology line3 -- \
  sh -c 'exec "$0" --runs "$1" --host "$NETLAB_DEST_NAME" --expect-hops 4' "$bench" "$runs"
