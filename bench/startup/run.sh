#!/bin/bash
# Start-up of netsonde, through its own main(), against a bare Qt Widgets
# program with the same tabs and controls: time from process start to the
# first painted window (netsonde's with the Info page filled), the CPU time
# used until then and peak resident memory; runs interleaved, medians.
# Usage: bench/startup/run.sh [runs]     (default 15; BUILD_DIR, QT_QPA_PLATFORM)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${1:-15}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j 4 --target startup_netsonde startup_minimal startup_launch >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

dir=$BUILD_DIR/bench/startup
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One run each first, so that both start from a warm page cache.
"$dir/startup_launch" "$dir/startup_minimal" >/dev/null
"$dir/startup_launch" "$dir/startup_netsonde" >/dev/null
for _ in $(seq "$RUNS"); do
  "$dir/startup_launch" "$dir/startup_minimal" >>"$tmp/minimal"
  "$dir/startup_launch" "$dir/startup_netsonde" >>"$tmp/netsonde"
done

median() {  # field file
  grep -o "$1=[0-9]*" "$2" | cut -d= -f2 | sort -n |
    awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}

if grep -q "ready=0" "$tmp/netsonde"; then
  echo "netsonde showed its window before the Info page was filled" >&2
  exit 1
fi
min_us=$(median shown_us "$tmp/minimal")
net_us=$(median shown_us "$tmp/netsonde")
min_cpu=$(median cpu_us "$tmp/minimal")
net_cpu=$(median cpu_us "$tmp/netsonde")
min_kb=$(median peak_rss_kb "$tmp/minimal")
net_kb=$(median peak_rss_kb "$tmp/netsonde")
echo "platform: $QT_QPA_PLATFORM, $RUNS runs each, interleaved, medians; load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v mu="$min_us" -v nu="$net_us" -v mc="$min_cpu" -v nc="$net_cpu" \
  -v mk="$min_kb" -v nk="$net_kb" 'BEGIN {
  printf "%-22s %12s %12s %8s\n", "", "minimal", "netsonde", "ratio"
  printf "%-22s %12.1f %12.1f %8.2f\n", "to first paint (ms)", mu / 1000, nu / 1000, nu / mu
  printf "%-22s %12.1f %12.1f %8.2f\n", "CPU until then (ms)", mc / 1000, nc / 1000, nc / mc
  printf "%-22s %12.1f %12.1f %8.2f\n", "peak RSS (MiB)", mk / 1024, nk / 1024, nk / mk
}'
