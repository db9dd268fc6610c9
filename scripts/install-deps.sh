#!/bin/bash
# Installs what building and running Netsonde needs on Debian 12; with
# --test also what the tests need, with --package what building the package
# needs.
# Run as root (or through sudo).
set -euo pipefail

# Build and run.
BUILD_PACKAGES=(
  cmake ninja-build g++ qt6-base-dev libgl-dev libcap2-bin netbase pkg-config libidn2-dev
  libseccomp-dev
)
# The Debian package: dependencies from dpkg-shlibdeps, the package check.
PACKAGE_PACKAGES=(dpkg-dev lintian)
# Tests, benchmarks and screenshots: the lab's DNS and finger servers,
# packet filtering for silent routers, a delayed link (VDE), a reference
# traceroute, mtr to measure the watch against (bench/watch/lab_run.sh),
# fuzzing, the validators of the desktop files and manual pages, the locale
# sources (a test makes a locale with a decimal comma). The tests check the
# package too, so --test brings the package's tools along.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev iproute2 procps iputils-ping dnsmasq-base nftables
  traceroute mtr-tiny fingerd finger openbsd-inetd util-linux clang clang-format libclang-rt-14-dev
  xvfb xauth imagemagick desktop-file-utils appstream man-db locales vde2
)

want=("${BUILD_PACKAGES[@]}")
case "${1:-}" in
  --test) want+=("${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  --package) want+=("${PACKAGE_PACKAGES[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The finger server package enables finger in the system's inetd, which
# would tell the network about this machine's users. The tests run their own
# finger server inside a lab namespace; the system's entry stays disabled.
if [[ "${1:-}" == "--test" ]] && command -v update-inetd >/dev/null; then
  if grep -q '^finger' /etc/inetd.conf 2>/dev/null; then
    update-inetd --disable finger || true
  fi
fi
