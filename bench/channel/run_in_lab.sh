#!/bin/bash
# The helper channel against a raw socket on a path with a round trip of
# RTT_MS milliseconds (default 10, an even number): in the lab, echoes to
# its DNS server behind the delay of bench/support/delay_client_link.sh.
# Needs root.
#   [RTT_MS=10] run_in_lab.sh <channel_bench binary> [echoes]
set -euo pipefail
bench=${1:?path to channel_bench}
echoes=${2:-200}
rtt=${RTT_MS:-10}
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/netlab/netlab" run \
  --root-setup "'$here/../support/delay_client_link.sh' $((rtt / 2))" \
  -- sh -c '"$0" --echoes "$1" --to "$NETLAB_DNS_IP"' "$bench" "$echoes"
