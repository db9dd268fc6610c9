#!/bin/bash
# Tries Netsonde as a newcomer would, on a fresh Debian 12: a debootstrap
# bookworm minbase chroot with a clean clone in root's home folder. There
# the run command must bring the window up, the test command must pass with
# no locale at all and with C.UTF-8, and the Debian package must install
# with apt-get, give Ping and Trace to the user nobody through its helper,
# and leave nothing behind when purged. Takes half an hour or more; too
# slow for CI.
#
#   sudo scripts/fresh-check.sh [REPOSITORY [BRANCH]]
#
# REPOSITORY defaults to the one this script lives in, BRANCH to the branch
# checked out there; only committed work is cloned. The bare system is
# cached, and the chroot and logs are kept until the next run, in
# $FRESH_DIR (default /var/tmp/netsonde-fresh). $FRESH_JOBS caps build and
# test jobs (default: the number of CPUs).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}
branch=${2:-$(git -C "$repo" rev-parse --abbrev-ref HEAD 2>/dev/null || echo HEAD)}
work=${FRESH_DIR:-/var/tmp/netsonde-fresh}
jobs=${FRESH_JOBS:-$(nproc)}
root=$work/root
logs=$work/logs
clone=/root/netsonde
window_seconds=10

say() { printf '=== %s\n' "$*"; }
die() { printf 'FAILED: %s\n' "$*"; exit 1; }
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot, mounts)"

# The mirrors this machine's apt uses, and its settings for reaching them
# (a snapshot mirror's Release files are past their Valid-Until date).
mirror_of() {
  # shellcheck disable=SC2016  # apt's own $(FIELD) placeholders
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v s="$1" '$2 == s { print $1; exit }'
}
mirror=$(mirror_of bookworm)
mirror=${mirror:-http://deb.debian.org/debian/}
security=$(mirror_of bookworm-security)

# The processes whose /proc/<pid>/$1 link leads to $2.
pids_where() {
  local entry
  for entry in /proc/[0-9]*; do
    [[ $(readlink "$entry/$1" 2>/dev/null) == "$2" ]] && echo "${entry#/proc/}"
  done
  return 0
}

# Whatever this run mounted or started in the chroot goes on every way out.
cleanup() {
  local pid
  for pid in $(pids_where root "$root"); do kill -KILL "$pid" 2>/dev/null; done
  if mountpoint -q "$root"; then
    umount -R "$root" 2>/dev/null || umount -R -l "$root"
  fi
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Runs a shell command as root in the clone inside the chroot, with a
# clean environment; its output goes to the step's log. The locale is
# C.UTF-8, or none at all (the POSIX locale) when the first argument after
# the step's name is --no-locale.
in_chroot() {
  local log=$logs/$1.log locale=(LANG=C.UTF-8)
  shift
  if [[ ${1:-} == --no-locale ]]; then
    locale=()
    shift
  fi
  chroot "$root" /usr/bin/env -i HOME=/root "${locale[@]}" TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CMAKE_BUILD_PARALLEL_LEVEL="$jobs" CTEST_PARALLEL_LEVEL="$jobs" "$@" \
    /bin/bash -c "cd $clone && $STEP" >"$log" 2>&1
}
step() {
  STEP=$2
  in_chroot "$1" "${@:3}" || { tail -n 40 "$logs/$1.log"; die "$1 (log: $logs/$1.log)"; }
}

mkdir -p "$work"
if [[ -n $(git -C "$repo" status --porcelain 2>/dev/null) ]]; then
  echo "note: $repo has uncommitted changes; the check clones only what is committed"
fi

say "bare system: debootstrap --variant=minbase bookworm from $mirror"
if [[ ! -f $work/bookworm-minbase.tar ]]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  rm -rf "$work/bootstrap"
  debootstrap --variant=minbase bookworm "$work/bootstrap" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; die "debootstrap"; }
  tar -C "$work/bootstrap" -cf "$work/bookworm-minbase.tar.part" . && mv "$work/bookworm-minbase.tar.part" "$work/bookworm-minbase.tar"
  rm -rf "$work/bootstrap"
else
  echo "(cached in $work/bookworm-minbase.tar)"
fi
rm -rf "$root" "$logs"
mkdir -p "$root" "$logs"
tar -C "$root" -xf "$work/bookworm-minbase.tar"
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [[ -n $security ]] && echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) "false";' >"$root/etc/apt/apt.conf.d/99fresh-check" || true
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

say "clean clone of $repo ($branch) into $clone, a folder only root may enter"
git clone -q --no-hardlinks --branch "$branch" "$repo" "$root$clone"
chmod 700 "$root/root" "$root$clone"
git -C "$root$clone" log -1 --format='at %h %s'

# ip netns exec remounts /sys and needs / to be a mount point: the chroot
# folder is bound onto itself, and kept out of the machine's mount tree.
mount --bind "$root" "$root"
mount --make-rprivate "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=755 tmpfs "$root/run"

say "run command: scripts/run.sh (offscreen; the window must stay up ${window_seconds} s)"
STEP="exec scripts/run.sh"
# (Its shell would report the window, killed below, as "Terminated".)
in_chroot run QT_QPA_PLATFORM=offscreen 2>/dev/null &
runner=$!
# run.sh ends by exec'ing the program it built: that process is the window.
run_failed() { wait "$runner" || true; tail -n 40 "$logs/run.log"; die "$1"; }
deadline=$((SECONDS + 3600))
window=""
while [[ -z $window ]]; do
  kill -0 "$runner" 2>/dev/null || run_failed "scripts/run.sh ended before the window started"
  ((SECONDS < deadline)) || run_failed "scripts/run.sh: no window within an hour"
  sleep 1
  window=$(pids_where exe "$root$clone/build/app/netsonde" | head -n 1)
done
sleep "$window_seconds"
kill -0 "$window" 2>/dev/null || run_failed "the window ended within ${window_seconds} s"
kill "$window"
wait "$runner" 2>/dev/null || true
echo "ok: the window started and stayed up ${window_seconds} s"
echo "  $(grep -c '^-- Installing: /usr/local/' "$logs/run.log") files installed under /usr/local"

# Cron jobs, service managers, containers and many CI runners start
# programs with no locale at all; a login shell usually has a UTF-8 one.
say "test command with no locale: CI=true scripts/test.sh"
step test-no-locale "scripts/test.sh" --no-locale CI=true
grep -E 'tests passed|tests failed|Total Test time' "$logs/test-no-locale.log"
say "test command with LANG=C.UTF-8: CI=true scripts/test.sh"
step test-c-utf8 "scripts/test.sh" CI=true
grep -E 'tests passed|tests failed|Total Test time' "$logs/test-c-utf8.log"

say "package: scripts/package.sh"
step package "scripts/package.sh"
grep -E '^Package: |^lintian|^[EWIPN]: |^\(no tags\)' "$logs/package.log" || true
deb=$(cd "$root$clone" && ls build-deb/netsonde_*.deb)

# Everything on the system, but the package manager's own records, caches,
# logs and the clone; compared before the install and after the purge.
snapshot() {
  STEP="find / -xdev \\( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache \
    -o -path /var/log -o -path /tmp -o -path /var/tmp -o -path /root \\) -prune -o -print | LC_ALL=C sort >/tmp/$1"
  in_chroot snapshot
}
snapshot before-install

install_package() {
  say "apt-get install ./$(basename "$deb")"
  step install "cd build-deb && apt-get install -y ./$(basename "$deb")" DEBIAN_FRONTEND=noninteractive
  grep -E '^(Setting up netsonde|netsonde: )' "$logs/install.log" | sed 's/^/  /'
  step installed "getcap /usr/libexec/netsonde-icmp-helper && netsonde --version && dpkg -L netsonde | grep -c ^/ | sed 's/\$/ paths in the package/'"
  sed 's/^/  /' "$logs/installed.log"
  grep -q 'cap_net_raw=ep' "$logs/installed.log" || die "the installed helper has no cap_net_raw"
}
# $1: remove or purge. Nothing of the package may stay either way.
uninstall_package() {
  say "apt-get $1 netsonde"
  step "$1" "apt-get $1 -y netsonde && ! dpkg-query -W netsonde >/dev/null 2>&1" DEBIAN_FRONTEND=noninteractive
  snapshot "after-$1"
  if ! diff "$root/tmp/before-install" "$root/tmp/after-$1" >"$logs/after-$1.diff"; then
    cat "$logs/after-$1.diff"
    die "after $1 the system's files differ from those before the install"
  fi
  echo "ok: dpkg knows no netsonde, and the system holds the same files as before the install"
}

install_package

say "Ping and Trace as nobody:nogroup in the lab's client, through the installed helper"
cases=Lab.RawPingToAnAnsweringHost:Lab.ServicePingToAnAnsweringHost:Lab.RawTraceThreeRoutersAway:Lab.ServiceTraceThreeRoutersAway
step lab "tests/netlab/netlab run --as-user nobody:nogroup -- $clone/build/tests/platform/linux/icmp/unpriv_lab_tests --gtest_filter=$cases" \
  CI=true QT_QPA_PLATFORM=offscreen NETSONDE_ICMP_HELPER=/usr/libexec/netsonde-icmp-helper NETSONDE_EXPECT_ICMP_KIND=helper
grep -E '^\[ +(OK|PASSED|FAILED) +\]' "$logs/lab.log" | sed 's/^/  /'

uninstall_package remove
install_package
uninstall_package purge

say "fresh check passed"
