#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG; run after editing the SVG and commit both.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.terravane.Terravane.svg -o "icons/$size.png"
done
