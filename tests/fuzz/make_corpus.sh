#!/usr/bin/env bash
# Makes the committed seed corpus of the fuzz targets (run once; the files are
# committed). Needs ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "$0")/corpus"
img="-size 16x12 gradient:red-blue"

# JPEG: baseline, progressive, greyscale, 4:4:4 and 4:2:0, CMYK, an odd size
# (ImageMagick); arithmetic coding, restart markers, optimised tables, 4:2:2
# (make_jpeg_seeds.c, on libjpeg).
convert $img -quality 80 jpeg/baseline.jpg
convert $img -interlace Plane jpeg/progressive.jpg
convert $img -colorspace Gray jpeg/grey.jpg
convert $img -sampling-factor 1x1 jpeg/444.jpg
convert $img -sampling-factor 2x2 jpeg/420.jpg
convert $img -colorspace CMYK jpeg/cmyk.jpg
convert -size 17x3 plasma:fractal -seed 1 jpeg/odd-size.jpg
seeds=$(mktemp)
cc -std=c99 -o "$seeds" ../make_jpeg_seeds.c $(pkg-config --cflags --libs libjpeg)
"$seeds" jpeg
rm -f "$seeds"

# Bitmaps: 1, 4, 8, 16, 24 and 32 bits, run-length coded, the OS/2 header,
# bottom-up and top-down.
convert $img -monochrome bmp/mono.bmp
convert $img -colors 16 -type Palette BMP3:bmp/pal4.bmp
convert -seed 2 -size 16x12 plasma:fractal -colors 200 -type Palette -compress None BMP3:bmp/pal8.bmp
convert $img -colors 200 -type Palette -compress RLE BMP3:bmp/rle8.bmp
convert $img -define bmp:subtype=RGB565 bmp/rgb565.bmp
convert $img -type TrueColor BMP3:bmp/rgb24.bmp
convert $img -type TrueColorAlpha -alpha on bmp/argb32.bmp
convert $img BMP2:bmp/os2.bmp
python3 - <<'PY'
import struct
# A 2x2 top-down 24-bit bitmap written by hand.
w, h = 2, 2
row = bytes([0, 0, 255, 0, 255, 0]) + b"\0\0"
pixels = row * h
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open("bmp/top-down.bmp", "wb").write(header + info + pixels)

# Profile inputs: section byte, key byte, value length, value, file text.
seeds = {
    "empty": (0, 0, b"200", b""),
    "replace": (0, 1, b"32", b"[velquist]\r\nTop=1\r\nLedsNumbers = 0x20 \r\n\r\n[Other]\r\nk=v\r\n"),
    "append": (1, 0, b"'quoted'", b"; c\n[VELQUIST]\nLeft=3\n\n[b]\nx=1"),
    "new-section": (2, 2, b"/tmp/a b.jpg", b"[velquist]\nLogoFileName=\n"),
    "bad-names": (4, 4, b"x", b"[a]b]\n=v\nno key\n#k=v\n"),
    "bom": (3, 3, b" v ", b"\xef\xbb\xbf[ s p ]\na b=1\n[s p]\na b=2\n"),
}
for name, (s, k, v, text) in seeds.items():
    open(f"profile/{name}", "wb").write(bytes([s, k, len(v)]) + v + text)
PY
ls -l jpeg bmp profile
