#!/usr/bin/env bash
# Draws the example product's logo, the banner the wizard paints across its
# top (ImageMagick). The bitmap is committed; run this only to change it.
# 160 x 24 pixels: the wizard scales a smaller logo to the full width of its
# logo area by a whole factor, so the banner comes out three times as large.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/PackageFiles/ProgramFiles(x86)/Pelmora/Quorvinet/Res/Logo_Long.bmp"
mkdir -p "$(dirname "$out")"
convert -size 160x24 gradient:'#1f4e79-#4f9fd9' \
  -font DejaVu-Sans-Bold -pointsize 13 -fill white -gravity west -annotate +8+0 'Hello Zerpane' \
  -fill '#ffd54a' -draw 'circle 146,12 146,5' \
  -type TrueColor BMP3:"$out"
echo "$out"
