#!/usr/bin/env python3
"""Reads a layers file with struct and zlib alone and prints what it holds, one line a layer:
  header <version> <format> <count>
  layer <k> <slot offset> <image offset> <width> <height> <name> <image kind> <image bytes>
PNG images (format 8) are also written to <outdir>/layer<k>.png for pngcheck; deflated raw
images (format -1) are inflated and their record signature printed as the image kind."""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
outdir = sys.argv[2]
assert data[:13] == b"VORADIRLAYERS", "signature"
version, fmt, count = struct.unpack_from("<iii", data, 13)
print("header", version, fmt, count)
pos = 25
for k in range(count):
    (visible, showbox, opacity, posx, posy, clip, locked, magen, rate, shape, source, blend, width,
     height) = struct.unpack_from("<BBiiiBBBdBBBii", data, pos)
    pos += 36
    pos += 2  # resample filter, use resample filter
    (namelen,) = struct.unpack_from("<i", data, pos)
    name = data[pos + 4:pos + 4 + namelen].decode("latin-1")
    pos += 4 + namelen
    (usersize,) = struct.unpack_from("<i", data, pos)
    pos += 4 + max(usersize, 0)
    pos += 3  # is mask, selectable, shade outside
    slot = pos
    (offset,) = struct.unpack_from("<q", data, pos)
    pos += 8
    if fmt == 8:
        # A PNG ends with its IEND chunk.
        end = data.index(b"IEND", offset) + 8
        image = data[offset:end]
        open("%s/layer%d.png" % (outdir, k), "wb").write(image)
        kind = "png" if image[:8] == b"\x89PNG\r\n\x1a\n" else "?"
    else:
        (size,) = struct.unpack_from("<i", data, offset)
        image = data[offset + 4:offset + 4 + size]
        raw = zlib.decompress(image) if fmt == -1 else image
        kind = raw[:12].decode("latin-1")
    print("layer", k, slot, offset, width, height, name or "-", kind, len(image))
