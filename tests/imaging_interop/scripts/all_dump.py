#!/usr/bin/env python3
"""Reads a combined layers-and-objects file with struct alone and prints one line:
  offset <p> layers <version> <format> <count> vector <signature> <block length> <file size>
where p is the int32 at 0, the layers header stands at 4 and the vector block at p."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
(p,) = struct.unpack_from("<i", data, 0)
assert data[4:17] == b"VORADIRLAYERS", "layers signature"
version, fmt, count = struct.unpack_from("<iii", data, 17)
signature = data[p:p + 4].decode("latin-1")
(length,) = struct.unpack_from("<i", data, p + 4)
print("offset", p, "layers", version, fmt, count, "vector", signature, length, len(data))
