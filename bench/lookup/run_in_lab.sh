#!/bin/bash
# Lookup latency against the lab's DNS server: GetPeerName and the Name
# Lookup page on the real layer, against getent for the same names in the
# same namespace. Needs root; RTT_MS (an even number of milliseconds) puts
# that round trip between the client and the DNS server, through
# bench/support/delay_client_link.sh.
#   [RTT_MS=10] run_in_lab.sh <lookup_bench binary> [runs]
set -euo pipefail
bench=${1:?path to lookup_bench}
runs=${2:-101}
here=$(cd "$(dirname "$0")" && pwd)
setup=()
if [[ -n ${RTT_MS:-} ]]; then
  setup=(--root-setup "'$here/../support/delay_client_link.sh' $((RTT_MS / 2))")
fi
exec "$here/../../tests/netlab/netlab" run "${setup[@]}" -- "$bench" --runs "$runs"
