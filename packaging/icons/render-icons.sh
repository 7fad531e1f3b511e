#!/bin/sh
# Renders the application icon's PNG sizes for the hicolor theme from
# ferromont-export.svg (needs rsvg-convert, Debian package librsvg2-bin).
# Run it again after changing the drawing; the PNGs are committed.
set -eu
cd "$(dirname "$0")"
for size in 48 128 256; do
    rsvg-convert -w "$size" -h "$size" ferromont-export.svg -o "ferromont-export-$size.png"
done
