#!/bin/sh
# Renders the application icon's PNG sizes for the hicolor theme from
# ferromont-export.svg (needs rsvg-convert, Debian package librsvg2-bin).
# The sizes are the theme's usual ones, so that no desktop, task list or
# high-DPI screen has to scale the picture. Run it again after changing the
# drawing; the PNGs are committed.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" ferromont-export.svg -o "ferromont-export-$size.png"
done
