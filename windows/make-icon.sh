#!/bin/sh
# Draws tax90.exe's icon from the page's favicon: the picture at 16, 24,
# 32, 48 and 256 pixels square in one .ico, the four small sizes as
# bitmaps, the largest as PNG (as Windows takes it from Vista on), which
# keeps it a few hundred bytes instead of a quarter of a megabyte.
# Arguments: the SVG picture, the icon to write.
set -eu
svg=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 24 32 48 256; do
    rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
done
icotool -c -o "$ico.tmp" "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" -r "$work/256.png"
mv "$ico.tmp" "$ico"
