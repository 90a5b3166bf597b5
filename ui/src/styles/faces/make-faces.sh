#!/bin/sh
# Regenerates the two small faces in this folder from the system's fonts, with
# HarfBuzz's subsetter (Debian: libharfbuzz-bin, fonts-noto-color-emoji,
# fonts-inter). Run it after adding a symbol or emoji to the page's texts, then
# add the code point to SYMBOL_FACES in ../font-ranges.ts.
#
#   emoji.ttf          the page's emoji from Noto Color Emoji (colour bitmaps)
#   inter-arrow-400.otf "→" from Inter Regular, which the Latin subset lacks
set -eu
cd "$(dirname "$0")"
hb-subset --unicodes=1F3AC,2B1C,2705,1F525 --output-file=emoji.ttf \
  /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf
hb-subset --unicodes=2192 --output-file=inter-arrow-400.otf \
  /usr/share/fonts/opentype/inter/Inter-Regular.otf
