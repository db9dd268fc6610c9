#!/bin/bash
# Builds the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (or, with SANITIZE=thread, ThreadSanitizer) in a build folder of its own
# ($SANITIZE_BUILD_DIR, default build-asan or build-tsan) and runs every test
# there, the lab tests included (they need root).
#
# Every report halts the process that hit it. The reports are also collected
# after the run, so that one in a child whose exit status no test looks at
# (a helper, a death test's child) is still seen: any report with a frame in
# this source tree fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
kind=${SANITIZE:-address,undefined}
if [[ $kind == thread ]]; then
  dir=${SANITIZE_BUILD_DIR:-build-tsan}
else
  dir=${SANITIZE_BUILD_DIR:-build-asan}
fi
logs=$root/$dir/sanitizer-logs

common=halt_on_error=1:print_stacktrace=1:log_path=$logs/report
export ASAN_OPTIONS=$common:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=$common:suppressions=$root/tests/sanitizers/ubsan.supp
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:log_path=$logs/report:ignore_noninstrumented_modules=1:suppressions=$root/tests/sanitizers/tsan.supp

BUILD_DIR=$dir scripts/build.sh -DNETSONDE_TESTS=ON -DNETSONDE_BENCH=ON -DNETSONDE_SANITIZE="$kind"
rm -rf "$logs" && mkdir -p "$logs"

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo --preserve-env=ASAN_OPTIONS,UBSAN_OPTIONS,LSAN_OPTIONS,TSAN_OPTIONS"
status=0
$sudo ctest --test-dir "$dir" -j "${CTEST_JOBS:-20}" --output-on-failure || status=$?

# ASan, LSan and TSan reports are in the per-process logs; UBSan, in a build
# with ASan, still writes to stderr, which ctest keeps in its log. A report
# runs from its first line to the next blank line (TSan: to its closing
# line of '=').
reports=$(find "$logs" -type f | sort)
report_blocks() {
  awk '!on && /WARNING: ThreadSanitizer/ {on=2; print; next}
       !on && /runtime error:|==ERROR: |WARNING: .*Sanitizer/ {on=1}
       on == 1 && /^[[:space:]]*$/ {print "--"; on=0; next}
       on == 2 && /^=+$/ {print "--"; on=0; next}
       on {print}' "$@"
}
found=$(report_blocks $reports "$dir/Testing/Temporary/LastTest.log" 2>/dev/null || true)
if [[ -n $found ]]; then
  echo "Sanitizer reports:"
  echo "$found"
  if grep -q -e " $root/" -e "^$root/" <<<"$found"; then
    echo "A sanitizer report names code of this project." >&2
    status=1
  fi
fi
exit $status
