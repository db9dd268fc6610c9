#!/bin/bash
# The watch's cost: an hour on the benchmark's own clock, shown and hidden,
# a day of thirty hops hidden,
# and (as root) 60 s of a real watch across the lab's three routers, and
# across its thirty (the watch's most hops).
#   run.sh <watch_bench binary>
set -euo pipefail
bench=$(realpath "${1:?path to watch_bench}")
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
"$bench" hour shown
"$bench" hour hidden
"$bench" day
"$bench" threads 4 0.2
if [[ $(id -u) -eq 0 ]]; then
  for topology in line3 long; do
    "$here/../../tests/netlab/netlab" run --topology $topology -- \
      sh -c 'exec "$0" real 60 "$NETLAB_DEST_IP"' "$bench"
  done
fi
