#!/bin/bash
# Configures and builds into ./build (or $BUILD_DIR). NETSONDE_WERROR=ON in
# the environment configures with -DNETSONDE_WERROR=ON (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
options=()
[[ -n ${NETSONDE_WERROR:-} ]] && options+=("-DNETSONDE_WERROR=$NETSONDE_WERROR")
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@"
cmake --build "$BUILD_DIR"
