#!/bin/bash
# Times the Trace and Ping pages, echo service and raw sockets, over IPv6
# against IPv4 on the lab's three-router line, the runs of both families
# interleaved. Needs root.
#   run_in_lab.sh <ipv6_bench binary> [runs]
set -euo pipefail
bench=${1:?path to ipv6_bench}
runs=${2:-41}
here=$(cd "$(dirname "$0")" && pwd)
netlab=$here/../../tests/netlab/netlab
exec "$netlab" run --topology line3 -- \
  sh -c 'exec "$0" --runs "$1" --v4 "$NETLAB_DEST_IP" --v6 "$NETLAB_DEST_IP6" --expect-hops 4' \
  "$bench" "$runs"
