#!/bin/bash
# Builds everything, tests and benchmarks included, with clang in a folder
# of its own ($CLANG_BUILD_DIR, default build-clang), warnings as errors:
# clang warns where GCC does not, and the other way round.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${CLANG_BUILD_DIR:-build-clang} CC=clang CXX=clang++ \
  scripts/build.sh -DNETSONDE_TESTS=ON -DNETSONDE_BENCH=ON -DNETSONDE_WERROR=ON
