#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from flopdex.svg. The PNGs are
# kept in the repository, so building needs no SVG renderer; run this after
# changing the SVG (needs rsvg-convert, Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" flopdex.svg -o "icons/flopdex-$size.png"
done
