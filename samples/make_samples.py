#!/usr/bin/env python3
"""Makes the sample files a newcomer opens first (see the README).

Sculpt maps: RGB images whose pixel (x, y) holds a vertex position, each coordinate c in
-1..1 stored as round(127 c + 127). vase_64x64.png is a turned vase (ratio 1, 64 wide:
a 32 x 32 grid); ring_128x32.png a flat ring (ratio 4, 128 wide: a 64 x 16 grid).
OBJ files with texture coordinates: box.obj (a cube unfolded as a cross) and
pyramid.obj (a square pyramid). picture_128x128.png is a picture for "Bake".

Only the Python standard library is used; PNG files are written without time stamps,
so a re-run gives the same bytes. Run from anywhere: python3 samples/make_samples.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)  # no filter
        for x in range(w):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def enc(c):
    return max(0, min(255, int(math.floor(127 * c + 127 + 0.5))))


def vase(x, y):
    # Around the z axis (x: angle), from the lip (top row) to the foot (bottom row): wound
    # like the program's default sphere, which runs from its top pole down, so that the
    # faces turn outwards and a bake from one side paints that side.
    ph, t = 2 * math.pi * x / 63, 1 - y / 63
    r = 0.35 + 0.45 * math.sin(math.pi * (0.15 + 0.85 * t)) ** 2 - 0.1 * t
    return (enc(r * math.cos(ph)), enc(r * math.sin(ph)), enc(2 * t - 1))


def ring(x, y):
    # A flat ring (x: around, y: across its band), slightly domed.
    ph, t = 2 * math.pi * x / 127, y / 31
    r = 0.45 + 0.5 * t
    return (enc(r * math.cos(ph)), enc(r * math.sin(ph)), enc(0.2 * math.sin(math.pi * t)))


def picture(x, y):
    # Colour bands with a dark diagonal: easy to follow once painted on a model.
    bands = [(220, 60, 50), (240, 200, 40), (60, 170, 80), (50, 110, 210)]
    r, g, b = bands[(x // 32) % 4]
    if abs(x - y) < 4:
        return (20, 20, 20)
    return (r, g, b) if (y // 16) % 2 == 0 else (r * 3 // 4, g * 3 // 4, b * 3 // 4)


def write_text(name, lines):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def box_obj():
    # Six quads; the texture holds the cube's net as a cross in a 4 x 3 grid of cells.
    corners = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
    faces = [  # corner indices (counter-clockwise seen from outside) and the face's cell
        ((0, 2, 3, 1), (1, 2)),  # bottom
        ((4, 5, 7, 6), (1, 0)),  # top
        ((0, 1, 5, 4), (1, 1)),  # front (y = -1)
        ((1, 3, 7, 5), (2, 1)),  # right (x = 1)
        ((3, 2, 6, 7), (3, 1)),  # back (y = 1)
        ((2, 0, 4, 6), (0, 1)),  # left (x = -1)
    ]
    lines = ["# a cube made by make_samples.py"]
    lines += ["v %d %d %d" % c for c in corners]
    for _, (cx, cy) in faces:
        for du, dv in ((0, 1), (1, 1), (1, 0), (0, 0)):
            lines.append("vt %.4f %.4f" % ((cx + du) / 4, 1 - (cy + dv) / 3))
    for i, (quad, _) in enumerate(faces):
        lines.append("f " + " ".join("%d/%d" % (v + 1, 4 * i + k + 1) for k, v in enumerate(quad)))
    write_text("box.obj", lines)


def pyramid_obj():
    # A square base and four sides meeting at the apex: the base in the texture's lower
    # left quarter, each side a triangle in a quarter-wide column of the upper half.
    lines = ["# a square pyramid made by make_samples.py",
             "v -1 -1 0", "v 1 -1 0", "v 1 1 0", "v -1 1 0", "v 0 0 1.5",
             "vt 0 0", "vt 0.5 0", "vt 0.5 0.5", "vt 0 0.5"]
    for i in range(4):
        lines += ["vt %.3f 0.5" % (0.25 * i), "vt %.3f 0.5" % (0.25 * i + 0.25), "vt %.3f 1" % (0.25 * i + 0.125)]
    lines.append("f 1/1 4/4 3/3 2/2")
    for i in range(4):
        a, b, t = i + 1, (i + 1) % 4 + 1, 5 + 3 * i
        lines.append("f %d/%d %d/%d 5/%d" % (a, t, b, t + 1, t + 2))
    write_text("pyramid.obj", lines)


def main():
    write_png("vase_64x64.png", 64, 64, vase)
    write_png("ring_128x32.png", 128, 32, ring)
    write_png("picture_128x128.png", 128, 128, picture)
    box_obj()
    pyramid_obj()


if __name__ == "__main__":
    main()
