#!/bin/bash
# Builds the Debian package netsonde_<version>_<arch>.deb in ./build-deb (or
# $BUILD_DIR): the program alone, for /usr, with Debian's hardening flags,
# and runs lintian on it.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
$sudo scripts/install-deps.sh --package
# Every hardening flag, bindnow and PIE included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export BUILD_DIR=${BUILD_DIR:-build-deb}
scripts/build.sh -DCMAKE_INSTALL_PREFIX=/usr -DNETSONDE_TESTS=OFF -DNETSONDE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
rm -f "$BUILD_DIR"/netsonde_*.deb
(cd "$BUILD_DIR" && cpack)
deb=$(ls "$BUILD_DIR"/netsonde_*.deb)
echo "Package: $deb"
# Errors and warnings would need fixing; the notes of -I --pedantic are
# explained in the README.
tags=$(lintian -I --pedantic "$deb" 2>/dev/null || true)
echo "lintian -I --pedantic:"
echo "${tags:-(no tags)}"
