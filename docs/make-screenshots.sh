#!/bin/bash
# Redraws the pictures in docs/: the six pages and the About window as the
# program shows them at start, on Qt's offscreen platform at 96 dpi, in the
# light default colours and (*-dark.png) under a dark palette; and the watch
# window.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNETSONDE_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j 4 --target netsonde_screenshots netsonde_watch_screenshots
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/screenshots/netsonde_screenshots" docs
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/screenshots/netsonde_screenshots" docs dark
# The watch window, after five minutes of a made-up route on a clock of its own.
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/screenshots/netsonde_watch_screenshots" docs
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/tools/screenshots/netsonde_watch_screenshots" docs dark
