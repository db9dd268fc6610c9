#!/bin/bash
# Renders the hicolor PNGs from the program's SVG icon. The PNGs are kept in
# the tree so that building needs no SVG renderer; run this after changing
# app/resources/icon.svg (needs rsvg-convert, package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
svg=../../app/resources/icon.svg
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --output "${size}x${size}/netsonde.png" "$svg"
done
