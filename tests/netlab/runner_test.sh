#!/bin/bash
# The runner's own behaviour, seen from outside: exit status, options,
# clean-up on every way out, skip or failure when no lab can be built.
set -uo pipefail
netlab=${1:-$(dirname "$0")/netlab}
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() {  # want, got, what
  [[ $1 == "$2" ]] || fail "$3: exit status $2, wanted $1"
}

if [[ $(id -u) -ne 0 ]]; then
  echo "needs root"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi

# Nothing of lab NAME is left: namespaces, /etc/netns dirs, state, processes.
expect_gone() {  # name, what
  local name=$1
  if compgen -G "/run/netns/$name-*" >/dev/null; then fail "$2: namespaces of $name remain"; fi
  if compgen -G "/etc/netns/$name-*" >/dev/null; then fail "$2: /etc/netns/$name-* remain"; fi
  [[ -e /run/netlab/$name ]] && fail "$2: /run/netlab/$name remains"
  if pgrep -f "netlab-sleeper-$name" >/dev/null; then fail "$2: processes of $name remain"; fi
  return 0
}

# A process that outlives the command unless the runner ends it: started
# in the destination namespace, in a session of its own.
sleeper='ip netns exec $NETLAB_NS_DEST setsid bash -c "exec -a netlab-sleeper-$NETLAB_NAME sleep 300" </dev/null >/dev/null 2>&1 &'

wait_for_sleeper() {  # name
  local i
  for ((i = 0; i < 100; i++)); do
    pgrep -f "netlab-sleeper-$1" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

name=rt_status_$$
"$netlab" run --name "$name" -- sh -c "$sleeper"'
  for i in $(seq 100); do pgrep -f "netlab-sleeper-$NETLAB_NAME" >/dev/null && exit 7; sleep 0.1; done'
expect_status 7 $? "command's status (with the sleeper started)"
expect_gone "$name" "normal end"

name=rt_hosts_$$
"$netlab" run --name "$name" --hosts-line "127.0.1.1 $(hostname)" --hosts-line "10.9.9.9 extra" \
  -- sh -c 'grep -qx "127.0.1.1 $(hostname)" /etc/hosts && grep -qx "10.9.9.9 extra" /etc/hosts'
expect_status 0 $? "--hosts-line"

name=rt_sysctl_$$
"$netlab" run --name "$name" --client-sysctl "net.ipv4.ping_group_range=0 2147483647" \
  -- sh -c 'grep -q "^0[[:space:]]*2147483647$" /proc/sys/net/ipv4/ping_group_range'
expect_status 0 $? "--client-sysctl"

"$netlab" run --no-such-option -- true 2>/dev/null
expect_status 2 $? "unknown option"
"$netlab" run --topology ring -- true 2>/dev/null
expect_status 2 $? "unknown topology"
"$netlab" run --name 'bad/name' -- true 2>/dev/null
expect_status 2 $? "bad name"
# A router that the topology lacks, or a share that is no percentage, is a
# mistake in the test, not a lab that cannot be built.
for bad in "--silent-router 0" "--silent-router 4" "--silent-router x" "--loss 4:10" \
  "--loss 0:10" "--loss 2:101" "--loss 2:-1" "--loss 2" "--loss 2:"; do
  # shellcheck disable=SC2086
  "$netlab" run $bad -- true 2>/dev/null
  expect_status 2 $? "$bad"
done
"$netlab" run --topology long --silent-router 30 --loss 30:100 -- sh -c '
  [ "$NETLAB_SILENT_ROUTERS" = 30 ] && [ "$NETLAB_LOSS" = 30:100 ]'
expect_status 0 $? "--silent-router and --loss on the long line's last router"

name=rt_term_$$
"$netlab" run --name "$name" -- sh -c "$sleeper sleep 300" &
runner=$!
wait_for_sleeper "$name" || fail "the sleeper of $name did not start"
kill -TERM "$runner"
wait "$runner"
expect_status 143 $? "SIGTERM"
expect_gone "$name" "SIGTERM"

# A runner killed outright (as ctest does at a time-out): its guardian
# removes the lab.
name=rt_kill_$$
"$netlab" run --name "$name" -- sh -c "$sleeper sleep 300" &
runner=$!
wait_for_sleeper "$name" || fail "the sleeper of $name did not start"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
for ((i = 0; i < 100; i++)); do
  [[ -e /run/netlab/$name ]] || break
  sleep 0.1
done
expect_gone "$name" "SIGKILL"
"$netlab" run --name "rt_after_$$" -- true
expect_status 0 $? "run after SIGKILL"

# Labs started together all come up, while a dead lab goes away.
name=rt_dead_$$
"$netlab" run --name "$name" -- sh -c "$sleeper sleep 300" &
runner=$!
wait_for_sleeper "$name" || fail "the sleeper of $name did not start"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
pids=()
for i in $(seq 12); do
  "$netlab" run --name "rt_many${i}_$$" -- sh -c 'getent hosts "$NETLAB_DEST_NAME" >/dev/null' &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  expect_status 0 $? "lab $((i + 1)) of 12 started together"
  expect_gone "rt_many$((i + 1))_$$" "lab $((i + 1)) of 12"
done
expect_gone "$name" "dead lab swept while others start"

# Not root: skipped, or failed in CI; nothing is built either way.
# The clone may lie where nobody cannot enter (root's home folder), so the
# runner is copied to a folder that every user can read.
if command -v setpriv >/dev/null; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  public=$(mktemp -d)
  chmod 755 "$public"
  install -m 755 "$netlab" "$public/netlab"
  env -u CI "${as_nobody[@]}" "$public/netlab" run --name rt_user_$$ -- true 2>/dev/null
  expect_status 77 $? "not root"
  CI=true "${as_nobody[@]}" "$public/netlab" run --name rt_user_$$ -- true 2>/dev/null
  expect_status 1 $? "not root in CI"
  expect_gone rt_user_$$ "not root"
  rm -rf "$public"
fi

name=rt_long_$$
"$netlab" run --name "$name" --topology long -- sh -c '
  [ "$NETLAB_ROUTERS" = 30 ] || exit 1
  ping -n -c 1 -W 2 -t 30 "$NETLAB_DEST_IP" | grep -q "From 10.213.30.2 .*Time to live exceeded" || exit 2
  ping -n -c 1 -W 2 -t 31 "$NETLAB_DEST_IP" | grep -q "bytes from $NETLAB_DEST_IP" || exit 3
  getent hosts 10.213.30.2 | grep -q r30.netlab.test || exit 4'
expect_status 0 $? "long topology"
expect_gone "$name" "long topology"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "runner checks passed"
