#!/bin/bash
# Fails when clang-format would change any C++ file of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "clang-format: the tree is formatted"
