#!/usr/bin/env bash
# Regenerates the image files written by other programs that the graphics
# tests read: BMP files from netpbm's ppmtobmp at 1, 4, 8 and 24 bits per
# pixel, each beside the PPM it was made from (the expected pixels), and an
# 8-bit BMP with a three-entry palette from Pillow. The outputs are committed;
# run this again only to change them (needs netpbm and python3-pil).
set -euo pipefail
cd "$(dirname "$0")"

# ppm WIDTH HEIGHT COLOURS: a plain-text PPM whose pixel i takes colour
# i mod COLOURS from a fixed list, converted to binary.
ppm() {
  local w=$1 h=$2 n=$3
  /usr/bin/python3 - "$w" "$h" "$n" <<'PY'
import sys
w, h, n = map(int, sys.argv[1:])
colours = [((37 * i) % 256, (91 * i + 13) % 256, (151 * i + 200) % 256) for i in range(n)]
out = ["P3", f"{w} {h}", "255"]
for i in range(w * h):
    out.append("%d %d %d" % colours[(i * 7 + i // w) % n])
print("\n".join(out))
PY
}

ppm 13 3 2 | ppmtoppm > bpp1.ppm
ppm 5 3 12 | ppmtoppm > bpp4.ppm
ppm 7 4 40 | ppmtoppm > bpp8.ppm
ppm 5 3 15 | ppmtoppm > bpp24.ppm
for bits in 1 4 8 24; do
  ppmtobmp -bpp=$bits bpp$bits.ppm > bpp$bits.bmp 2>/dev/null
done

/usr/bin/python3 - <<'PY'
from PIL import Image
im = Image.new("P", (6, 2))
im.putpalette([200, 10, 10, 10, 200, 10, 10, 10, 200])
im.putdata([0, 1, 2, 2, 1, 0, 1, 1, 0, 0, 2, 2])
im.save("short_palette.bmp")
# The same pixels as a PPM: the expected colours.
im.convert("RGB").save("short_palette.ppm")
PY
