#!/bin/bash
# Installs what is needed, builds, and runs every test. The network tests
# build their own namespaces and need root.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
$sudo scripts/install-deps.sh --test
scripts/build.sh -DNETSONDE_TESTS=ON -DNETSONDE_BENCH=ON
$sudo ctest --test-dir "${BUILD_DIR:-build}" -j "${CTEST_PARALLEL_LEVEL:-20}" --output-on-failure
