#!/bin/bash
# Lookup latency against the lab's DNS server: GetPeerName and the Name
# Lookup page on the real layer, against getent for the same names in the
# same namespace. Needs root.
#   run_in_lab.sh <lookup_bench binary> [runs]
set -euo pipefail
bench=${1:?path to lookup_bench}
runs=${2:-101}
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/netlab/netlab" run -- "$bench" --runs "$runs"
