#!/usr/bin/env python3
"""Builds the seed of imaging_all_file_fuzz from the committed layers and IEV seeds: the layers
block moves 4 bytes on, so its absolute image offsets are moved with it, and the int32 before
it names where the IEV block starts.
Usage: fuzz/tools/make_all_seed.py (from the repository root)."""
import struct

lyr = bytearray(b"VORADIRLAYERS" + open("fuzz/corpus/imaging_layers_file_fuzz/seed_v6", "rb").read())
iev = b"IEV" + open("fuzz/corpus/imaging_vector_stream_fuzz/seed_r", "rb").read()
version, fmt, count = struct.unpack_from("<iii", lyr, 13)
assert version == 6
pos = 25
for k in range(count):
    pos += 36 + 2
    (namelen,) = struct.unpack_from("<i", lyr, pos)
    pos += 4 + namelen
    (usersize,) = struct.unpack_from("<i", lyr, pos)
    pos += 4 + max(usersize, 0) + 3
    (offset,) = struct.unpack_from("<q", lyr, pos)
    struct.pack_into("<q", lyr, pos, offset + 4)
    pos += 8
open("fuzz/corpus/imaging_all_file_fuzz/seed_all", "wb").write(struct.pack("<i", 4 + len(lyr)) + bytes(lyr) + iev)
