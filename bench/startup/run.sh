#!/bin/bash
# Start-up of netsonde, through its own main(), against two bare Qt Widgets
# programs: one with the same tabs and controls (startup_minimal), and one
# that shows what netsonde's window shows at its first paint, the same
# texts in the same faces (startup_replay). Time from process start to the
# first painted window (netsonde's with the Info page filled), the CPU time
# used until then and peak resident memory; runs interleaved, medians.
# Usage: bench/startup/run.sh [runs]     (default 15; BUILD_DIR, QT_QPA_PLATFORM)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${1:-15}
# The targets below exist only in a build configured with the benchmarks.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNETSONDE_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j 4 --target startup_netsonde startup_minimal startup_launch \
  startup_dump startup_replay >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

dir=$BUILD_DIR/bench/startup
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

NETSONDE_BENCH_LAYOUT=$tmp/layout "$dir/startup_dump"
# One run each first, so that all start from a warm page cache.
"$dir/startup_launch" "$dir/startup_minimal" >/dev/null
"$dir/startup_launch" "$dir/startup_replay" "$tmp/layout" >/dev/null
"$dir/startup_launch" "$dir/startup_netsonde" >/dev/null
for _ in $(seq "$RUNS"); do
  "$dir/startup_launch" "$dir/startup_minimal" >>"$tmp/minimal"
  "$dir/startup_launch" "$dir/startup_replay" "$tmp/layout" >>"$tmp/replay"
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
declare -A us cpu kb
for p in minimal replay netsonde; do
  us[$p]=$(median shown_us "$tmp/$p")
  cpu[$p]=$(median cpu_us "$tmp/$p")
  kb[$p]=$(median peak_rss_kb "$tmp/$p")
done
echo "platform: $QT_QPA_PLATFORM, $RUNS runs each, interleaved, medians; load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v mu="${us[minimal]}" -v ru="${us[replay]}" -v nu="${us[netsonde]}" \
  -v mc="${cpu[minimal]}" -v rc="${cpu[replay]}" -v nc="${cpu[netsonde]}" \
  -v mk="${kb[minimal]}" -v rk="${kb[replay]}" -v nk="${kb[netsonde]}" 'BEGIN {
  printf "%-22s %9s %9s %9s %11s %11s\n", "", "minimal", "replay", "netsonde", "/minimal", "/replay"
  printf "%-22s %9.1f %9.1f %9.1f %11.2f %11.2f\n", "to first paint (ms)", mu / 1000, ru / 1000, nu / 1000, nu / mu, nu / ru
  printf "%-22s %9.1f %9.1f %9.1f %11.2f %11.2f\n", "CPU until then (ms)", mc / 1000, rc / 1000, nc / 1000, nc / mc, nc / rc
  printf "%-22s %9.1f %9.1f %9.1f %11.2f %11.2f\n", "peak RSS (MiB)", mk / 1024, rk / 1024, nk / 1024, nk / mk, nk / rk
  printf "target: first paint and CPU at most 1.05 times replay (the program that shows the same)\n"
}'
