#!/bin/sh
# Draws the product logo shown in the About box: a 262 x 100 pixel, 24-bit
# picture (an iron-grey mountain with a copper sun and the maker's name).
# Run it again after changing the drawing; the PNG is committed.
set -eu
cd "$(dirname "$0")"
convert -size 262x100 xc:white \
    -fill '#c8702a' -stroke none -draw 'circle 62,34 62,18' \
    -fill '#3a4656' -draw 'polygon 6,86 46,30 62,48 80,22 124,86' \
    -fill '#e8ecf0' -draw 'polygon 80,22 88,34 82,32 76,38 72,33' \
    -fill '#5d6b7d' -draw 'polygon 46,30 62,48 54,86 30,86' \
    -fill '#3a4656' -draw 'rectangle 6,88 256,91' \
    -fill '#1e2630' -font DejaVu-Sans-Bold -pointsize 17 -draw "text 130,52 'FERROMONT'" \
    -fill '#c8702a' -font DejaVu-Sans -pointsize 11 -draw "text 131,70 'food-cost systems'" \
    -type TrueColor -define png:color-type=2 PNG24:logo.png
