#!/usr/bin/env python3
"""Writes a version '1' vector-object file: an int32 scale, one shared-bitmap entry stored as
a BMP, and two objects (a box and a bitmap object using entry 0). Usage: iev_make_v1.py OUT"""
import struct
import sys
import zlib

# A 2x2 24-bit BMP, rows bottom-up, padded to 4 bytes.
pixels = bytes([0, 0, 255, 0, 255, 0, 0, 0]) + bytes([255, 0, 0, 255, 255, 255, 0, 0])
bmp = (b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) +
       struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def record(kind, x1, y1, x2, y2, extra):
    r = struct.pack("<iiiiB", x1, y1, x2, y2, kind)
    r += struct.pack("<i", 4) + b"name"          # name
    r += struct.pack("<i", 7)                    # tag
    r += struct.pack("<iBi", 0x0000FF, 0, 3)     # pen colour, style, width
    r += struct.pack("<iB", 0xFFFFFF, 1)         # brush colour, style
    r += struct.pack("<B", 15)                   # flags
    return r + extra


objects = struct.pack("<i", 2)
objects += record(2, 40, 30, 10, 5, b"")
objects += record(5, 0, 0, 20, 20, struct.pack("<i", 0))  # bitmap index 0
body = struct.pack("<i", 3)                  # scale, an int32 in this version
body += struct.pack("<i", 1)                 # one entry
body += struct.pack("<i", 1) + bmp           # used once
body += zlib.compress(objects)
block = b"IEV1" + struct.pack("<i", 8 + len(body)) + body
open(sys.argv[1], "wb").write(block)
