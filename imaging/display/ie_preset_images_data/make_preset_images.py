#!/usr/bin/env python3
"""Draws the four preset frame pictures, writes them as PNG files beside this script and
writes imaging/display/ie_preset_images_bytes.cpp, which embeds their bytes.

Each file must have an exact byte length. A picture's fine texture (paper grain, film
grain, brushed metal) is tuned until the compressed file is just below that length; a
text chunk describing the picture makes up the last bytes. Run once; the outputs are
committed:

    python3 imaging/display/ie_preset_images_data/make_preset_images.py
"""

import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(os.path.dirname(HERE), "ie_preset_images_bytes.cpp")

PPM_72DPI = 2835  # pixels per metre


# ---------------------------------------------------------------------------
# PNG writing


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def filter_rows(rows, bpp):
    """Adaptive filtering: each row takes the filter with the smallest sum of magnitudes."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        best = None
        for ftype in range(5):
            f = bytearray(len(row))
            for i, x in enumerate(row):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if ftype == 0:
                    p = 0
                elif ftype == 1:
                    p = a
                elif ftype == 2:
                    p = b
                elif ftype == 3:
                    p = (a + b) >> 1
                else:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                f[i] = (x - p) & 0xFF
            score = sum(v if v < 128 else 256 - v for v in f)
            if best is None or score < best[0]:
                best = (score, ftype, f)
        out.append(best[1])
        out += best[2]
        prev = row
    return bytes(out)


def png_bytes(width, height, colour_type, rows, bkgd, palette=None, trns=None, text=None):
    bpp = {2: 3, 3: 1, 6: 4}[colour_type]
    raw = filter_rows(rows, bpp)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", bytes(trns))
    data += chunk(b"bKGD", bkgd)
    data += chunk(b"pHYs", struct.pack(">IIB", PPM_72DPI, PPM_72DPI, 1))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    if text is not None:
        data += chunk(b"tEXt", b"Comment\0" + text.encode("latin-1"))
    data += chunk(b"IEND", b"")
    return data


def fit(name, size, render, description):
    """Finds the largest texture amount whose file, with the description chunk, fits the
    size exactly (the description is padded with blanks to the last byte)."""
    overhead = 12 + len(b"Comment\0")
    budget = size - overhead - len(description)
    best = None
    lo, hi = 0, 1000
    while lo <= hi:
        mid = (lo + hi) // 2
        n = len(render(mid, None))
        if n <= budget:
            best = mid
            lo = mid + 1
        else:
            hi = mid - 1
    if best is None:
        sys.exit(f"{name}: even the plain picture is larger than {size} bytes")
    plain = len(render(best, None))
    print(f"{name}: texture {best}, {budget - plain} blanks of padding")
    text = description + " " * (budget - plain)
    data = render(best, text)
    assert len(data) == size, (name, len(data), size)
    return data


# ---------------------------------------------------------------------------
# Drawing helpers


def rounded_coverage(x, y, left, top, right, bottom, radius, samples=4):
    """Fraction of pixel (x, y) inside the rounded rectangle [left, right) x [top, bottom)."""
    inside = 0
    for sy in range(samples):
        for sx in range(samples):
            px = x + (sx + 0.5) / samples
            py = y + (sy + 0.5) / samples
            if not (left <= px < right and top <= py < bottom):
                continue
            cx = min(max(px, left + radius), right - radius)
            cy = min(max(py, top + radius), bottom - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius:
                inside += 1
    return inside / (samples * samples)


def box_blur(plane, width, height, radius):
    def blur_1d(values, n, r):
        out = [0.0] * n
        for i in range(n):
            lo, hi = max(0, i - r), min(n - 1, i + r)
            out[i] = sum(values[lo:hi + 1]) / (2 * r + 1)
        return out

    rows = [blur_1d(plane[y * width:(y + 1) * width], width, radius) for y in range(height)]
    flat = [v for r in rows for v in r]
    cols = [blur_1d(flat[x::width], height, radius) for x in range(width)]
    return [cols[x][y] for y in range(height) for x in range(width)]


def grain(seed, amount, count):
    """Per-pixel texture offsets: amount/1000 of the pixels get a small offset."""
    rnd = random.Random(seed)
    p = amount / 1000.0
    return [(rnd.choice((-3, -2, -1, 1, 2, 3)) if rnd.random() < p else 0) for _ in range(count)]


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


# ---------------------------------------------------------------------------
# 0: a white card with rounded corners, a soft grey drop shadow and a lighter inner panel


def card_base():
    w, h = 162, 159
    card = (8, 8, 151, 141, 11.0)
    cover = [rounded_coverage(x, y, *card) for y in range(h) for x in range(w)]
    shadow = [rounded_coverage(x - 5, y - 6, *card, samples=2) for y in range(h) for x in range(w)]
    shadow = box_blur(box_blur(shadow, w, h, 2), w, h, 2)
    return w, h, cover, shadow


def render_card(base, amount, text):
    w, h, cover, shadow = base
    g = grain(10, amount, w * h)
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            i = y * w + x
            c = cover[i]
            in_panel = 18 <= x < 140 and 29 <= y < 119
            on_panel_edge = (17 <= x <= 140 and 28 <= y <= 119) and not in_panel
            if in_panel:
                v = 252 + g[i] // 2
                col = (v, v, v)
            elif on_panel_edge:
                col = (214, 216, 220)
            else:
                v = 238 + g[i]
                col = (v, v, v - 2)
            s = shadow[i] * 120.0
            a = c * 255.0 + (1.0 - c) * s
            if a <= 0.0:
                row += b"\0\0\0\0"
                continue
            rgb = [(c * 255.0 * col[k] + (1.0 - c) * s * 70.0) / a for k in range(3)]
            row += bytes((clamp(rgb[0] + 0.5), clamp(rgb[1] + 0.5), clamp(rgb[2] + 0.5), clamp(a + 0.5)))
        rows.append(bytes(row))
    return png_bytes(w, h, 6, rows, struct.pack(">HHH", 255, 255, 255), text=text)


# ---------------------------------------------------------------------------
# 1: a blue film strip with a column of white sprocket holes down each side


def render_film(amount, text):
    w, h = 112, 100
    g = grain(11, amount, w * h)
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            i = y * w + x
            hole_y = (y - 3) % 12 < 7
            left_hole = 3 <= x < 10 and hole_y
            right_hole = 100 <= x < 107 and hole_y
            window = 13 <= x < 95 and 1 <= y < 98
            if left_hole or right_hole:
                col = (250, 250, 252)
            elif window:
                col = (18, 26, 48)
            elif x in (12, 95) and 0 <= y < 99:
                col = (70, 110, 200)
            else:
                d = g[i] * 2
                col = (28 + d, 64 + d, 168 + d)
            row += bytes(col)
        rows.append(bytes(row))
    return png_bytes(w, h, 2, rows, struct.pack(">HHH", 255, 255, 255), text=text)


# ---------------------------------------------------------------------------
# 2: a white notebook page with a spiral binding down the left edge

NOTE_PALETTE = [
    (0, 0, 0),        # 0 transparent
    (255, 255, 255),  # 1 paper
    (170, 200, 235),  # 2 ruled line
    (225, 90, 90),    # 3 margin line
    (60, 62, 68),     # 4 ring, dark
    (150, 154, 162),  # 5 ring, mid
    (215, 218, 224),  # 6 ring, light
    (190, 190, 190),  # 7 page edge
    (0, 0, 0),        # 8 shadow
    (248, 248, 246),  # 9 paper grain
    (243, 243, 240),  # 10 paper grain
]
NOTE_TRNS = [0, 255, 255, 255, 255, 255, 255, 255, 70]


def render_notebook(amount, text):
    w, h = 163, 108
    rnd = random.Random(12)
    p = amount / 1000.0
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            page = 16 <= x < 160 and 3 <= y < 104
            shadow = 18 <= x < 162 and 5 <= y < 106
            ring_y = (y - 6) % 8
            hole = 19 <= x < 23 and 2 <= ring_y < 5 and 6 <= y < 102
            ring = 6 <= x < 22 and ring_y in (2, 3, 4) and 6 <= y < 102 and not hole
            if ring:
                v = 6 if ring_y == 2 else 5 if ring_y == 3 else 4
                if x < 8:
                    v = 4
            elif hole:
                v = 0
            elif page:
                if x in (16, 159) or y in (3, 103):
                    v = 7
                elif x == 27 and 4 <= y < 103:
                    v = 3
                elif y >= 13 and (y - 13) % 8 == 7 and x > 17:
                    v = 2
                else:
                    v = 1
                    r = rnd.random()
                    if r < p:
                        v = 9 if r < p / 2 else 10
            elif shadow:
                v = 8
            else:
                v = 0
            row.append(v)
        rows.append(bytes(row))
    return png_bytes(w, h, 3, rows, bytes([1]), palette=NOTE_PALETTE, trns=NOTE_TRNS, text=text)


# ---------------------------------------------------------------------------
# 3: a bevelled silver-blue square picture frame around a black opening

FRAME_SHADES = 48
FRAME_PALETTE = [(0, 0, 0)] + [
    (clamp(95 + 3.0 * i), clamp(110 + 2.9 * i), clamp(140 + 2.3 * i)) for i in range(FRAME_SHADES)
]


def render_frame(amount, text):
    w = h = 150
    g = grain(13, amount, w * h)
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            i = y * w + x
            if 17 <= x < 131 and 17 <= y < 131:
                row.append(0)
                continue
            # Distance into the frame from the outer edge and from the opening.
            d_out = min(x, y, w - 1 - x, h - 1 - y)
            d_in = max(17 - x, 17 - y, x - 130, y - 130)
            # Which face: the light falls from the top left.
            lit = (x < 17 and x <= y and x <= h - 1 - y) or (y < 17 and y < x and y < w - 1 - x)
            outer_face = d_out < 7
            inner_face = d_in <= 6
            t = d_out / 16.0
            if outer_face:
                shade = 40 - 2 * d_out if lit else 12 + 2 * d_out
            elif inner_face:
                shade = 14 + 2 * d_in if lit else 36 - 2 * d_in
            else:
                shade = 26 + int(6 * t)
            if d_out == 0 or d_in == 1:
                shade = 4
            shade = max(1, min(FRAME_SHADES, shade + g[i]))
            row.append(shade)
        rows.append(bytes(row))
    return png_bytes(w, h, 3, rows, bytes([FRAME_SHADES // 2]), palette=FRAME_PALETTE, text=text)


# ---------------------------------------------------------------------------


def c_array(name, data):
    lines = [f"const uint8_t {name}[{len(data)}] = {{"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 16]) + ",")
    lines.append("};")
    return lines


def main():
    base = card_base()
    images = [
        ("preset0_card.png", "KPresetImage0", 9376,
         lambda a, t: render_card(base, a, t),
         "Preset frame: a white card with rounded corners and a soft grey drop shadow."),
        ("preset1_film.png", "KPresetImage1", 1055, render_film,
         "Preset frame: a blue film strip with sprocket holes."),
        ("preset2_notebook.png", "KPresetImage2", 1252, render_notebook,
         "Preset frame: a notebook page with a spiral binding."),
        ("preset3_frame.png", "KPresetImage3", 3329, render_frame,
         "Preset frame: a bevelled silver-blue picture frame."),
    ]
    out = [
        "// Generated by imaging/display/ie_preset_images_data/make_preset_images.py, which also",
        "// writes the same pictures as PNG files beside itself; do not edit.",
        '#include "imaging/display/ie_preset_images_bytes.h"',
        "",
        "namespace imaging {",
        "",
    ]
    for filename, var, size, render, description in images:
        data = fit(filename, size, render, description)
        with open(os.path.join(HERE, filename), "wb") as f:
            f.write(data)
        out += c_array(var, data)
        out.append("")
    out.append("}  // namespace imaging")
    with open(TARGET, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
