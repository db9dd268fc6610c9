#!/bin/bash
# Builds the libFuzzer targets with clang, ASan and UBSan in a folder of
# their own ($FUZZ_BUILD_DIR, default build-fuzz), replays their seeds and
# checks the share of each decoder's edges the seeds reach (ctest), then
# fuzzes every target at once for $FUZZ_SECONDS seconds (default 60) beyond
# its seeds. Any crash, leak, timeout or failed check fails the run; the
# inputs that caused one are kept in the log folder.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}

root=$PWD
# Only the fuzzing's own programs: the instrumented libraries would not
# link into the others without the sanitizers' runtime.
options=()
[[ -n ${NETSONDE_WERROR:-} ]] && options+=("-DNETSONDE_WERROR=$NETSONDE_WERROR")
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNETSONDE_FUZZ=ON -DNETSONDE_TESTS=OFF -DNETSONDE_BENCH=OFF "${options[@]}"
cmake --build "$dir" --target fuzz_targets
ctest --test-dir "$dir" -R '^fuzz\.' -j "${CTEST_PARALLEL_LEVEL:-16}" --output-on-failure

logs=$root/$dir/fuzz-logs
[[ $dir == /* ]] && logs=$dir/fuzz-logs
rm -rf "$logs" && mkdir -p "$logs"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
declare -A pids
while read -r name folders; do
  [[ -n $name ]] || continue
  mkdir -p "$logs/$name/corpus"
  # New inputs go to the first folder, the seeds stay as they are; each
  # target gets one process, so that all of them run side by side.
  # shellcheck disable=SC2086  # one word per seed folder
  "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$logs/$name/" "$logs/$name/corpus" $folders >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
done <"$dir/tests/fuzz/fuzz_targets.txt"

status=0
printf '%-18s %12s %8s %s\n' target executions edges result
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  result=ok
  wait "${pids[$name]}" || { result="FAILED (log: $logs/$name.log)"; status=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -n 1 | cut -d' ' -f2)
  printf '%-18s %12s %8s %s\n' "$name" "${runs:-?}" "${edges:-?}" "$result"
done
exit $status
