#!/bin/bash
# The whole program watching in the lab, as a user starts it
# (netsonde --watch HOST), with mtr's curses view on the same path to
# compare against. Needs root (the lab) and, for "wakeups", mtr-tiny.
#   lab_run.sh NETSONDE threads          4 hops at 0.2 s: the program's
#                                        threads over 20 s
#   lab_run.sh NETSONDE wakeups [PROTO]  30 hops at 1 s, then mtr at 1 s:
#                                        wake-ups a second and CPU over 60 s
#   lab_run.sh NETSONDE flat [MINUTES]   30 hops at 0.2 s: CPU of each
#                                        minute (10 unless given)
# The long lab's destination is one hop past the watch's thirty, so
# every round goes out to the last hop, as on a route with a silent tail.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
netlab="$here/../../tests/netlab/netlab"

# Wake-ups of every thread of the given processes: the voluntary and
# involuntary switches, which the kernel counts per thread.
switches() {
  local total=0 p t v n
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null || echo 0)
      n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null || echo 0)
      total=$((total + ${v:-0} + ${n:-0}))
    done
  done
  echo "$total"
}

# Processor time of the given processes in clock ticks, threads that
# ended included.
ticks() {
  local total=0 p
  for p in "$@"; do
    total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat")))
  done
  echo "$total"
}

# Time-exceeded reports the client's namespace received, both families:
# proof that the probes went out and came back.
expired() {
  awk '$1 == "Icmp:" && !h { for (i = 1; i <= NF; i++) col[$i] = i; h = 1; next }
       $1 == "Icmp:" { n += $col["InTimeExcds"] }
       END { print n }' /proc/net/snmp | {
    read -r v4
    echo $((v4 + $(awk '$1 == "Icmp6InTimeExcds" {print $2}' /proc/net/snmp6)))
  }
}

threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }

# With perf, each program also runs under "perf stat -I", which counts
# the switches of threads that come and go as well; the pid of perf is
# then the one to stop. Sets $perf_out and $perf_t0 for perf_switches.
under_perf() {
  perf_out=$state/$1.perf
  perf_t0=$(date +%s.%N)
  shift
  if command -v perf >/dev/null; then
    perf_cmd="perf stat -e context-switches -I 1000 -x , -o $perf_out --"
  else
    perf_cmd=""
    : >"$perf_out"
  fi
}

# Switches that perf counted between FROM and TO (seconds of the epoch);
# empty without perf.
perf_switches() {
  [[ -s "$perf_out" ]] || return 0
  awk -F, -v a="$(awk -v x="$1" -v y="$perf_t0" 'BEGIN { print x - y }')" \
    -v b="$(awk -v x="$2" -v y="$perf_t0" 'BEGIN { print x - y }')" \
    '$1 + 0 > a && $1 + 0 <= b + 0.5 && $4 == "context-switches" { n += $2 } END { print n + 0 }' \
    "$perf_out"
}

# Starts the program watching $1 at $2 s with protocol $3; sets $pid (the
# program) and $outer (what to stop: perf, or the program).
start_netsonde() {
  under_perf netsonde
  # shellcheck disable=SC2086
  XDG_CONFIG_HOME="$state" XDG_DATA_HOME="$state" QT_QPA_PLATFORM=offscreen \
    $perf_cmd "$netsonde" --watch "$1" --interval "$2" --proto "$3" >"$state/netsonde.log" 2>&1 &
  outer=$!
  pid=$outer
  if [[ -n "$perf_cmd" ]]; then
    for _ in $(seq 50); do
      pid=$(pgrep -P "$outer" -x netsonde) && break
      sleep 0.1
    done
  fi
}

stop() {
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
}

# Prints "<name>: W wake-ups/s, C % of a core" over SECONDS for the pids.
measure() {
  local name=$1 seconds=$2
  shift 2
  local s0 t0 e0 s1 t1 e1 hz
  hz=$(getconf CLK_TCK)
  local from to
  from=$(date +%s.%N)
  s0=$(switches "$@")
  t0=$(ticks "$@")
  e0=$(expired)
  sleep "$seconds"
  s1=$(switches "$@")
  t1=$(ticks "$@")
  e1=$(expired)
  to=$(date +%s.%N)
  sleep 1.5 # perf's last interval
  awk -v n="$name" -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v hz="$hz" -v sec="$seconds" -v e=$((e1 - e0)) \
    -v p="$(perf_switches "$from" "$to")" \
    'BEGIN { printf "%s: %.1f wake-ups/s (%s), %.2f%% of a core over %d s; %.1f time-exceeded/s came in\n", n, s / sec, p == "" ? "no perf" : sprintf("perf: %.1f", p / sec), 100 * t / hz / sec, sec, e / sec }'
}

inside_threads() {
  local most=0 n
  start_netsonde "$NETLAB_DEST_IP" 0.2 icmp
  for _ in $(seq 40); do
    sleep 0.5
    n=$(threads "$pid")
    ((n > most)) && most=$n
  done
  echo "threads, 4 hops at 0.2 s (ICMP, root): at most $most, at the end $(threads "$pid")"
  stop "$pid" "$outer"
}

inside_wakeups() {
  local proto=${1:-icmp} script mtr mtr_pids warm=10 seconds=60
  start_netsonde "$NETLAB_DEST_IP" 1 "$proto"
  sleep "$warm"
  measure "netsonde --proto $proto, $(threads "$pid") threads" "$seconds" "$pid"
  stop "$pid" "$outer"
  # mtr's curses view needs a terminal: script gives it one, and the pipe
  # keeps script's input open for as long as the run lasts.
  under_perf mtr
  sleep $((warm + seconds + 10)) | TERM=xterm script -qfc \
    "exec $perf_cmd mtr --interval 1 $NETLAB_DEST_IP" /dev/null >/dev/null 2>&1 &
  sleep "$warm"
  script=$(pgrep -n -x script)
  # mtr, its packet helper and its resolver child: the whole program.
  mtr=$(pgrep -P "$script" | head -1)
  [[ -n "$perf_cmd" ]] && mtr=$(pgrep -P "$mtr" -x mtr)
  mtr_pids="$mtr $(pgrep -P "$mtr" | tr '\n' ' ')"
  # shellcheck disable=SC2086
  measure "mtr (curses), processes $(echo $mtr_pids)" "$seconds" $mtr_pids
  # shellcheck disable=SC2086
  stop $mtr_pids "$script"
  sleep 1
}

inside_flat() {
  local minutes=${1:-10} hz t0 t1 e0 e1 m
  local -a per
  hz=$(getconf CLK_TCK)
  start_netsonde "$NETLAB_DEST_IP" 0.2 icmp
  t0=$(ticks "$pid")
  e0=$(expired)
  for m in $(seq "$minutes"); do
    sleep 60
    t1=$(ticks "$pid")
    e1=$(expired)
    per[m]=$((t1 - t0))
    awk -v m="$m" -v t="${per[m]}" -v hz="$hz" -v th="$(threads "$pid")" -v e=$((e1 - e0)) \
      -v rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")" \
      'BEGIN { printf "minute %d: cpu %.2f s (%.2f%% of a core), %d threads, rss %d kB, %.1f time-exceeded/s\n", m, t / hz, 100 * t / hz / 60, th, rss, e / 60 }'
    t0=$t1 e0=$e1
  done
  if ((minutes >= 3 && per[2] > 0)); then
    awk -v a="${per[2]}" -v b="${per[minutes]}" -v m="$minutes" \
      'BEGIN { printf "minute %d / minute 2: %.2f\n", m, b / a }'
  fi
  stop "$pid" "$outer"
}

if [[ "${1:-}" == inside ]]; then
  mode=$2 netsonde=$3
  shift 3
  state=$(mktemp -d)
  trap 'rm -rf "$state"' EXIT
  "inside_$mode" "$@"
  exit
fi

netsonde=$(realpath "${1:?path to netsonde}")
mode=${2:?threads, wakeups or flat}
shift 2
if [[ $(id -u) -ne 0 ]]; then
  echo "lab_run.sh: the lab needs root" >&2
  exit 1
fi
case "$mode" in
  threads) topology=line3 ;;
  wakeups)
    topology=long
    if ! command -v mtr >/dev/null || ! command -v script >/dev/null; then
      echo "lab_run.sh: wakeups compares with mtr: install mtr-tiny (scripts/install-deps.sh --test)" >&2
      exit 1
    fi
    ;;
  flat) topology=long ;;
  *)
    echo "lab_run.sh: unknown mode '$mode' (threads, wakeups or flat)" >&2
    exit 2
    ;;
esac
exec "$netlab" run --topology "$topology" -- "$here/lab_run.sh" inside "$mode" "$netsonde" "$@"
