#!/usr/bin/env python3
"""Makes the committed seed corpora fuzz/corpus/<target>/ of the imaging and graphics fuzz targets.

Seeds come from the test fixtures (tests/fixtures/ and ../shared/fixtures/), files of at most
4 KB, or from small payloads cut out of them (EXIF and IPTC segments of JPEG files, the
resource section of PSD files); a few targets get seeds written here. Each set is then
minimised with the target itself (libFuzzer's -merge=1), so build the targets first
(scripts/fuzz.sh 0). Usage: fuzz/make_corpus.py [target-name-filter]
"""
import base64
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.join(os.path.dirname(os.path.dirname(ROOT)), "shared", "fixtures")
if not os.path.isdir(SHARED):
    SHARED = os.environ.get("SHARED_FIXTURES", "/work/shared/fixtures")
MAX_SEED = 4096
# A full LZW code table takes about 4.5 KB of codes.
LARGER_SEEDS = {"imaging_gif_lzw_fuzz": 8192}
# The three-layer sensor's code tables alone take 6 KB.
LARGER_SEEDS.update({"imaging_camera_raw_fuzz": 8192, "imaging_camera_raw_read_fuzz": 8192})
# Files of every format behind a handler script.
LARGER_SEEDS["imaging_component_handlers_fuzz"] = MAX_SEED + 64


def files(*patterns):
    out = []
    for pattern in patterns:
        for base in (os.path.join(ROOT, "tests", "fixtures"), SHARED):
            out += glob.glob(os.path.join(base, "**", pattern), recursive=True)
    return [f for f in sorted(set(out)) if os.path.getsize(f) <= MAX_SEED]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def jpeg_segments(data, marker):
    """Payloads of the JPEG segments with the given marker byte."""
    out, pos = [], 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        kind = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if kind == marker:
            out.append(data[pos + 4:pos + 2 + length])
        if kind == 0xDA:
            break
        pos += 2 + length
    return out


def psd_resources(data):
    if data[:4] != b"8BPS" or len(data) < 30:
        return []
    pos = 26
    pos += 4 + struct.unpack(">I", data[pos:pos + 4])[0]
    if pos + 4 > len(data):
        return []
    size = struct.unpack(">I", data[pos:pos + 4])[0]
    return [data[pos + 4:pos + 4 + size]]


def from_jpegs(marker, prefix=b""):
    return [s for f in files("*.jpg", "*.jpeg") for s in jpeg_segments(read(f), marker) if s.startswith(prefix)]


def whole(*patterns):
    return [read(f) for f in files(*patterns)]


def expand_sparse(data):
    """A camera RAW fixture as stored (make_raw_fixtures.py: "SPRS", the size, then chunks and
    repeated chunks over zeros) as the file it stands for."""
    if data[:4] != b"SPRS":
        return data
    size, count = struct.unpack("<II", data[4:12])
    out, pos = bytearray(size), 12
    for _ in range(count):
        off, length = struct.unpack("<II", data[pos:pos + 8])
        pos += 8
        repeat = 1
        if length & 0x80000000:
            length &= 0x7FFFFFFF
            repeat = struct.unpack("<I", data[pos:pos + 4])[0]
            pos += 4
        chunk = data[pos:pos + length]
        pos += length
        out[off:off + length * repeat] = chunk * repeat
    return bytes(out)


def raw_files():
    return [expand_sparse(read(f)) for f in glob.glob(os.path.join(ROOT, "tests", "fixtures", "imaging", "raw", "*.bin"))
            if os.path.getsize(f) <= MAX_SEED]


def raw_structures():
    """Camera RAW files of hostile structure, each under 4 KB: a long IFD chain, IFDs and sub-IFDs
    that overlap or loop, a CIFF heap whose subdirectories overlap, and frames that declare far
    more rows than their data holds (rows of 16-bit words, packed 12-bit values, and the
    three-layer sensor's coded rows)."""
    le16 = lambda v: struct.pack("<H", v)
    le32 = lambda v: struct.pack("<I", v)

    def entry(tag, typ, count, value):
        return le16(tag) + le16(typ) + le32(count) + le32(value)

    out = []
    # 256 IFDs in a chain, each one entry (a width) and the offset of the next.
    d = bytearray(b"II*\0" + le32(8))
    for k in range(256):
        pos = len(d)
        d += le16(1) + entry(256, 4, 1, 100 + k) + le32(pos + 18 if k < 255 else 0)
    out.append(bytes(d[:4096]))
    # A chain whose every IFD's next offset points 12 bytes into itself.
    d = bytearray(b"II*\0" + le32(8)) + bytearray(4088)
    for at in range(10, 4084, 12):
        d[at:at + 12] = entry(0x7777, 4, 1, 0x40000)
    d[8:10] = le16(339)
    d[4078:4082] = le32(20)
    out.append(bytes(d))
    # Sub-IFDs every 12 bytes into one table, a Make that leads the walk to them, and a loop back.
    d = bytearray(b"MM\0*" + struct.pack(">I", 8)) + bytearray(4088)
    ifd0 = struct.pack(">H", 3) + struct.pack(">HHII", 271, 2, 6, 200) + struct.pack(">HHII", 330, 4, 64, 400) + \
        struct.pack(">HHII", 256, 4, 1, 640) + struct.pack(">I", 8)
    d[8:8 + len(ifd0)] = ifd0
    d[200:206] = b"NIKON\0"
    for k in range(64):
        d[400 + 4 * k:404 + 4 * k] = struct.pack(">I", 1000 + 12 * k)
    for at in range(1000, 4084, 12):
        d[at:at + 12] = struct.pack(">HHII", 256, 4, 1, 3000)
    d[1000:1002] = struct.pack(">H", 257)
    out.append(bytes(d))
    # A CIFF heap whose directory lists subdirectories that all hold it again, a byte further on.
    d = bytearray(b"II" + le32(26) + b"HEAPCCDR") + bytearray(4096 - 14)
    d[4092:4096] = le32(0)
    d[26:28] = le16(200)
    for k in range(200):
        at = 28 + 10 * k
        d[at:at + 10] = le16(0x2800 + k) + le32(4070 - k) + le32(k)
    d[2100:2164] = b"Canon\0Canon PowerShot Test\0".ljust(64, b"\0")
    out.append(bytes(d))
    # A Leaf back of 300 x 2000 16-bit values with five rows of them.
    ifd0 = [(256, 3, 300), (257, 3, 2000), (272, 2, 8), (324, 4, 1)]
    d = bytearray(b"II*\0" + le32(8)) + le16(len(ifd0))
    for tag, typ, value in ifd0:
        d += entry(tag, typ, 1 if tag != 272 else 8, value if tag != 324 else 128)
    d += le32(0)
    d += bytearray(100 - len(d)) + b"Valeo 6\0"
    d += bytearray(128 - len(d)) + bytes((i * 13) & 0xFF for i in range(3000))
    out.append(bytes(d))
    # The Contax frame (3072 x 2047 12-bit values after 6656 bytes of header) cut inside its header,
    # and the three-layer sensor's six coded rows declaring 3000.
    d = bytearray(4000)
    d[25:32] = b"ARECOYK"
    out.append(bytes(d))
    fov = [expand_sparse(read(f)) for f in files("foveon.bin")]
    for data in fov[:1]:
        data = bytearray(data)
        data[248:256] = le32(8) + le32(3000)
        if len(data) <= MAX_SEED * 2:
            out.append(bytes(data))
    return out


def gif_frames():
    """The first frame of each GIF fixture as the LZW target takes it: width - 1, height - 1
    (with the interlace flag in the high bit) and bits - 1, then the frame's data."""
    out = []
    for data in whole("*.gif"):
        if data[:3] != b"GIF" or len(data) < 13:
            continue
        pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
        while pos < len(data) and data[pos] == 0x21:
            pos += 2
            while pos < len(data) and data[pos]:
                pos += data[pos] + 1
            pos += 1
        if pos + 10 > len(data) or data[pos] != 0x2C:
            continue
        w, h, flags = struct.unpack("<HH", data[pos + 5:pos + 9]) + (data[pos + 9],)
        pos += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
        if 0 < w <= 256 and 0 < h <= 128:
            out.append(bytes([w - 1, (h - 1) | (0x80 if flags & 0x40 else 0), 7]) + data[pos:])
    return out + [lzw_deferred_clear()]


def lzw_deferred_clear():
    """A frame whose code table fills up and is used on before the clear code (256 x 16)."""
    codes = [4] + [1] * 4091 + [2, 2, 2, 4, 3, 5]
    bits, nbits, size, nxt, first = 0, 0, 3, 6, True
    body = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            body.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
        if code == 4:
            size, nxt, first = 3, 6, True
        elif first:
            first = False
        elif nxt < 4096:
            nxt += 1
            if nxt == 1 << size and size < 12:
                size += 1
    if nbits:
        body.append(bits & 0xFF)
    blocks = b"".join(bytes([len(body[i:i + 255])]) + body[i:i + 255] for i in range(0, len(body), 255))
    return bytes([255, 15, 1, 2]) + blocks + b"\0"


def program_load():
    # The first byte picks the extension (the order of the target's table).
    exts = ["png", "tga", "bmp", "jpg", "ico", "cur", "gif", "tif", "pcx", "dcx", "psd", "ppm", "pgm", "pbm",
            "jp2", "j2k", "wbmp", "dcm", "crw", "rle"]
    out = []
    for i, ext in enumerate(exts):
        out += [bytes([i]) + d for d in whole("*." + ext)]
    return out


def url():
    body = read(os.path.join(ROOT, "tests", "fixtures", "imaging", "detect", "sample.png"))
    head = b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
    return [
        b"http://127.0.0.1:8080/a/b.png\n" + head + b"Content-Length: %d\r\n\r\n" % len(body) + b"\x05" + body,
        b"ftp://user:pw@host/x.jpg\n" + head + b"\r\n" + b"\x02" + body,
        b"https://u@h:443/\nHTTP/1.1 302 Found\r\nLocation: /b\r\n" + head + b"\r\n\x00abc",
    ]


def xmp():
    ns = b"http://ns.adobe.com/xap/1.0/\0"
    return [ns + b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"/>'
            b'<?xpacket end="w"?>', ns]


def zlib_seeds():
    return [zlib.compress(bytes(range(256)) * 4, 9), zlib.compress(b"\0" * 1000, 1)]


def memo_blocks():
    # Two leading bytes steer the target (selection, zoom, margin); then a memo clipboard
    # block: characters, a zero byte, one 280-byte format record per character.
    def record(height, align, style):
        r = bytearray(280)
        name = b"Test Boxes"
        r[4] = len(name)
        r[5:5 + len(name)] = name
        r[260:264] = (height & 0xFFFFFFFF).to_bytes(4, "little")
        r[264] = style
        r[277] = align
        return bytes(r)
    chars = b"ab cd\nef gh ij"
    full = b"\x01\x83" + chars + b"\0" + b"".join(record(-10, 3 if i < 6 else 1, i & 1) for i in range(len(chars)))
    return [full, b"\0\0ab\0" + record(-10, 0, 0)]


def annot_blocks():
    # Annotation blocks record by record: default blocks, an image mark with a 2 x 1 DIB, a
    # point mark and a text mark; the same in the 16-bit layout; and one cut inside its last
    # mark's attributes.
    def i32(*v):
        return b"".join(struct.pack("<i", x) for x in v)

    def named(record, name, data, wide):
        return i32(record, 12) + name.ljust(8, b"\0") + i32(len(data)) + (i32(0) if wide else b"") + data

    def mark(kind, height=0):
        a = bytearray(164)
        a[0:4] = i32(kind)
        a[48:52] = i32(height)
        return i32(5, 164) + bytes(a)

    def block(wide):
        dib = i32(40, 2, 1) + b"\1\0\x18\0" + bytes(28) + b"\xff\0\0\0\0\xff\0\0"
        text = i32(0, 1000, 7500, 2) + b"hi\0"
        return (i32(0, 0 if wide else 1) + named(2, b"OiGroup", b"0\0", wide) + named(2, b"OiIndex", b"1\0", wide) +
                mark(1) + named(6, b"OiAnoDat", bytes(56), wide) + named(6, b"OiDIB", dib, wide) +
                mark(3) + named(6, b"OiAnoDat", i32(2, 2, 1, 2, 3, 4), wide) +
                mark(7, -20) + named(6, b"OiAnText", text, wide) + named(6, b"OiIndex", b"2\0", wide))

    whole_block = block(False)
    return [whole_block, block(True), whole_block[:len(whole_block) - 60]]


def avi_files():
    # Two 5 x 3 frames of 24 bits after an audio stream, and one 4 x 2 frame of 8 bits with a
    # colour table.
    def u32(v):
        return struct.pack("<I", v)

    def chunk(cid, body):
        return cid + u32(len(body)) + body + (b"\0" if len(body) & 1 else b"")

    def stream(kind, scale, rate, length, fmt):
        strh = kind + bytes(4) + u32(0) * 3 + u32(scale) + u32(rate) + u32(0) + u32(length) + u32(0) * 3 + bytes(8)
        return chunk(b"LIST", b"strl" + chunk(b"strh", strh) + chunk(b"strf", fmt))

    def avi(w, h, bits, palette, frames, audio):
        bih = (u32(40) + u32(w) + u32(h) + struct.pack("<HH", 1, bits) + u32(0) * 2 + u32(2835) * 2 +
               u32(len(palette) // 4) + u32(0) + palette)
        streams = (stream(b"auds", 1, 22050, 100, bytes(18)) if audio else b"") + stream(b"vids", 1, 15, len(frames), bih)
        tag = b"01db" if audio else b"00db"
        movi = b"".join((chunk(b"00wb", b"a" * 7) if audio else b"") + chunk(tag, f) for f in frames)
        body = b"AVI " + chunk(b"LIST", b"hdrl" + chunk(b"avih", bytes(56)) + streams) + chunk(b"LIST", b"movi" + movi)
        return b"RIFF" + u32(len(body)) + body

    rows24 = [b"".join(b"".join(bytes([x, row, seed]) for x in range(5)) + b"\0" for row in (2, 1, 0))
              for seed in (10, 20)]
    return [avi(5, 3, 24, b"", rows24, True),
            avi(4, 2, 8, u32(0) + u32(0xFF0000) + u32(0xFF00), [bytes([0, 1, 2, 1, 2, 2, 0, 0])], False)]


def coverage_paths():
    # graphics_coverage_fuzz: a flags byte, then the rasteriser's set-up (clip size and place,
    # pen width as a big-endian float, join, dash lengths) or the flat interface's (surface
    # format and size, pen colour and width, join, dash style, brush colour), then commands
    # with big-endian float coordinates.
    f = lambda *v: b"".join(struct.pack(">f", x) for x in v)
    nan, inf = float("nan"), float("inf")
    star = b"".join(bytes([1]) + f(24 + 20 * __import__("math").cos(a * 2.513), 20 + 18 * __import__("math").sin(a * 2.513))
                    for a in range(5)) + b"\x04" + f(0, 0)
    raster = lambda flags, width, join, body, dashes=b"": (bytes([flags, 47, 39, 0, 0]) + f(width) + bytes([join]) +
                                                         dashes + body)
    arc = b"\x02" + f(24, 20) + f(15, 9, 30, 250) + b"\x01" + f(24, 20) + b"\x04" + f(0, 0)
    cubic = b"\x00" + f(3, 35) + b"\x03" + f(10, -20) + f(40, 60, 45, 4) + b"\x04" + f(0, 0)
    hostile = (b"\x00" + f(nan, 3) + b"\x01" + f(1e38, -1e38) + b"\x01" + f(5, 5) + b"\x01" + f(5, 5) +
               b"\x02" + f(0, 0) + f(3e38, 3e38, 1e30, -1e30) + b"\x01" + f(inf, 2))
    flat = lambda flags, body: bytes([flags, 1, 40, 30]) + bytes([0x20, 0x40]) + f(3) + bytes([2, 0, 0x55]) + body
    return [
        raster(0x08, 0, 0, star), raster(0x18, 0, 0, star), raster(0x00, 0, 0, star),
        raster(0x0A, 2.5, 0, star), raster(0x0A, 6, 1, arc), raster(0x1A, 3, 2, cubic),
        raster(0x0E, 2, 3, arc, bytes([2]) + f(3, 1, 1, 1)), raster(0x08, 0, 0, hostile),
        raster(0x0A, 4, 0, hostile),
        flat(0x09, f(2, 2, 30, 20) + b"\x00" + f(5, 5, 20, 15) + b"\x01" + f(10, 100)),
        flat(0x59, f(-5, 3, 50, 25) + b"\x00"), flat(0x29 | 0x04, f(2, 0, 0.5, 1.5, 3, -4) + f(1, 1, 2, 1) + f(3, 3, 9, 9) + b"\x00"),
        flat(0x01, f(nan, 1, 2, 3) + b"\x00" + f(-3e38, -3e38, 3e38, 3e38) + b"\x01" + f(0, 1e30)),
    ]


def bitmap_ops():
    # imaging_bitmap_ops_fuzz: steps of an operation byte and its arguments (see the target).
    # A number is a byte picking an entry of the target's table, 255 and four bytes, or a byte v
    # standing for v - 160. Each seed replays a fault an audit found, then goes on a little.
    table = [0, 1, -1, 2, -2, 3, 7, 8, 15, 16, 31, 32, 127, 128, 129, 255, 256, 16384, 16385, 32767, 32768,
             -32768, -32769, 65535, 65536, -65536, 1000000000, -1000000000, 2**31 - 1, 2**31 - 2, -2**31,
             -2**31 + 1, 2147483547, 536870913, 8192]

    def n(v):
        if v in table:
            return bytes([table.index(v)])
        if -125 <= v <= 94:
            return bytes([v + 160])
        return b"\xff" + struct.pack("<i", v)

    def op(code, *args):
        out = bytes([code])
        for a in args:
            out += a if isinstance(a, bytes) else n(a)
        return out

    b = lambda v: bytes([v])
    fmt = {"1g": 0, "8p": 1, "8g": 2, "16g": 3, "24": 4, "32f": 5, "cmyk": 6, "48": 7, "lab": 8, "32": 9}
    alloc = lambda slot, where, pf, w, h: op(0, b(slot), b(where), b(fmt[pf]), w, h)
    paint = lambda sel, seed: op(1, b(sel), b(seed))
    # Mask steps always take four numbers; polygons and painting take more after them.
    mask = lambda m, what, a=0, b_=0, c=0, d=0, *more: op(13, b(m), b(what), a, b_, c, d, *more)
    two = alloc(0, 0, "24", 7, 5) + alloc(1, 0, "24", 6, 4) + paint(0, 1) + paint(1, 2)
    seeds = [
        # CopyRectTo(-1000000000, 2, 2^31 - 1, 5) to (2^31 - 2, 1) wrote before the row.
        two + op(2, b(0), b(1), -1000000000, 2, 2**31 - 1, 5, 2**31 - 2, 1),
        alloc(0, 1, "1g", 7, 5) + alloc(1, 1, "1g", 6, 4) + paint(0, 3) + paint(1, 4) +
        op(2, b(0), b(1), -2**31, -2**31 + 1, -2**31 + 1, 5, -2**31, 0) + op(4, b(1), -2**31, 0, 2**31 - 1, 3, 0, 0, b(1)),
        # A copy within one image, and MergeAlphaRectTo and MoveRect at the ends of the range.
        two + op(2, b(0), b(0), 1, 1, 5, 3, 2, 2) + op(3, b(3), b(1), 2**31 - 1, 0, 2**31 - 1, 4, -5, 0) +
        op(4, b(0), -1000000000, 1, 1000000000, 3, 2**31 - 1, 0, b(0)),
        # Translate(2^31 - 1, 0) with crop read at x = -2^31; without crop it went the wrong way.
        mask(0, 0, 9, 7, 0) + mask(0, 2, 1, 2, 1, 5) + mask(0, 2, 1, 3, 2, 5) + mask(0, 5, 2**31 - 1, 0, 1) +
        mask(0, 2, 1, 2, 1, 5) + mask(0, 5, 2**31 - 1, 0, 0) + mask(1, 0, 9, 7, 1) + mask(1, 1, 4, 4, 200) +
        mask(1, 5, -2**31, 2**31 - 1, 1),
        # SetSize(2147483547) then AppendByte overflowed the heap; lists past 2^31 items.
        op(14, b(0), 2147483547) + op(14, b(1), 7) + op(14, b(2), 2**31 - 1) + op(15, b(0), 2**31 - 1) +
        op(15, b(1), 5) + op(15, b(2), 0) + op(15, b(4), -4) + op(15, b(0), 2**31 - 1) + op(15, b(1), 1),
        # AssignImage to another size kept the alpha at the old one: its readers read past it.
        alloc(0, 0, "24", 10, 8) + alloc(1, 0, "24", 40, 30) + alloc(2, 0, "24", 40, 30) + paint(1, 5) +
        op(10, b(0), b(0), 77) + op(9, b(1), b(0), b(1)) + op(5, b(0), b(2), 0, 0, 200, b(0), 0, 0, 40, 30, 40, 30) +
        mask(1, 0, 40, 30, 0) + mask(1, 3, 255) + mask(1, 7, 1, 0, 0, 2) + op(10, b(0), b(1), 0xFFFFFF),
        # An image assigned from its own alpha read it after it was freed; two wrappers of one
        # GUI bitmap; a GUI bitmap resized behind its wrapper.
        alloc(0, 1, "8g", 7, 5) + paint(0, 6) + op(10, b(0), b(0), 9) + op(9, b(3), b(0), b(0), b(1)) +
        op(12, b(1), b(0), b(1), 0, 0, b(0)) + op(12, b(1), b(0), b(2), 0, 0, b(0)) + op(9, b(0), b(1), b(2)) +
        op(12, b(0), b(0), b(0), 40, 30, b(1)) + op(7, b(1), 0, 0, 39, 29, 7) + op(2, b(2), b(1), 0, 0, 40, 30, 0, 0),
        # Alpha channels handed in at another size and depth, and storage moved into one's own alpha.
        alloc(0, 0, "24", 9, 6) + alloc(1, 0, "1g", 4, 3) + paint(1, 7) + op(9, b(4), b(0), b(1)) +
        op(10, b(0), b(3), 0) + op(9, b(2), b(0), b(3)) + op(9, b(2), b(3), b(0)) + op(11, b(0), b(2)),
        # Stretching and drawing with alpha from and to rectangles at the ends of the range, and
        # the mask painters at displayed sizes near 2^31.
        two + op(6, b(0), b(1), b(1), -5, -5, 2**31 - 1, 2**31 - 1, -2**31, 0, 2**31 - 1, 3, -1000000000, 0,
                 2**31 - 1, 2**31 - 1, b(1), b(0), 128, b(5), b(3)) +
        op(5, b(0), b(1), -2**31, 1, 300, b(5), 1, 1, 2**31 - 1, 2**31 - 1, 3, 3) +
        mask(0, 0, 12, 9, 0) + mask(0, 2, 1, 3, 1, 8) + mask(0, 2, 1, 4, 2, 8) +
        mask(0, 8, 0, 0, 255, 0, 0, 12, 9, 2**31 - 1, 9) +
        mask(0, 8, -2**31, 0, 255, 2**31 - 1, 0, -1000000000, 9, 2**31 - 1, 2**31 - 1),
        # Sizes and row alignments beyond what rows can count.
        alloc(0, 0, "24", 30, 4) + paint(0, 8) + op(8, b(0), b(3), 0, 0, 0, 0, b(0), b(0)) +
        op(8, b(0), b(2), 2**31 - 1, 128, 0, 255, b(1), b(1)) + op(8, b(0), b(0), -5, 0, 0, 0, b(0), b(0)) +
        alloc(1, 2, "24", 100, 100) + op(8, b(1), b(0), 200000, 0, 0, 0, b(0), b(0)) + op(7, b(0), -2**31, 0, 2**31 - 1, 3, 0),
    ]
    return seeds


def component_handlers():
    """Files of many formats written by other programs, each behind a script of the handler
    target (imaging_component_handlers_fuzz.cpp): K, the script, the file. A file is loaded by its
    content while a handler acts at the load's first event, or loaded and then saved or processed
    while the handler acts; the scripts of the faults found by hand come last."""
    def script(setup, *calls):
        body = bytes([setup, len(calls) - 1]) + b"".join(bytes(c) for c in calls)
        return bytes([len(body)]) + body
    load, progress, finish, undo = 0, 0, 1, 2
    proc = lambda op: 3 | op << 2
    # Actions: 1 another bitmap attached, 2 detached, 3 the control's bitmap replaced, 4 resized,
    # 5 reformatted, 9 the layer being worked on removed, 6 freed, 16 an operation run inside.
    actions = [1, 2, 3, 4, 5, 9, 6, 16]
    # Attachments: 1 the component's own image, 3 a view's layers, 2 an image control, 0 a bare
    # bitmap; 4 keeps the view's images out of GUI bitmaps, 8 saves undo steps.
    setups = [1, 3 | 8, 2, 0 | 8, 3 | 4]
    limit = MAX_SEED
    patterns = ["*.gif", "*.tif", "*.psd", "*.pbm", "*.pgm", "*.ppm", "*.png", "*.jpg", "*.bmp", "*.dcm",
                "*.pcx", "*.dcx", "*.tga", "*.jp2", "*.j2k", "*.wdp", "*.ico", "*.wbmp"]
    picked = []
    for pattern in patterns:
        found = [f for base in (os.path.join(ROOT, "tests", "fixtures"), SHARED)
                 for f in glob.glob(os.path.join(base, "**", pattern), recursive=True)]
        picked += [read(f) for f in sorted(set(found)) if os.path.getsize(f) <= limit][:3]
    picked += [r for r in raw_files() if len(r) <= limit][:2]
    out = []
    for i, data in enumerate(picked):
        action, setup = actions[i % len(actions)], setups[i % len(setups)]
        out.append(script(setup, [load, 0, progress, action, 5 + i]) + data)
        if i % 2:
            continue
        second = [proc(0), 1, progress, actions[(i + 3) % len(actions)], 7] if i % 3 == 0 else \
            [proc(3), 0, progress, 1, 0] if i % 3 == 1 else [2 | (i % 8) << 2, 0, progress, 2, 3]
        out.append(script(setups[(i + 1) % len(setups)], [load, 0, 0, 0, 0], second) + data)
    one_bit = [d for d in picked if d[:2] in (b"P1", b"P4")][:1] or [b""]
    ramp = [d for d in picked if d[:8] == b"\x89PNG\r\n\x1a\n"][:1] or [b""]
    out += [
        # The component's own image: a handler attaches another, or detaches, during a load.
        script(1, [load, 0, progress, 1, 0]) + ramp[0],
        script(1, [load, 0, progress, 2, 0]) + ramp[0],
        # ConvertTo(200) and Rotate(30) on a 1-bit picture while a handler attaches another image.
        script(1, [load, 0, 0, 0, 0], [proc(0), 1, progress, 1, 0]) + one_bit[0],
        script(1, [load, 0, 0, 0, 0], [proc(3), 8, progress, 1, 0]) + one_bit[0],
        # Resample's inner finish detaches; Flip's undo save detaches.
        script(1, [proc(5), 60, finish, 2, 0]),
        script(1 | 8, [proc(4), 0, undo, 2, 0]),
        # The image control given another bitmap, then filled; the layer being loaded removed.
        script(2, [proc(10), 0, progress, 3, 1], [proc(10), 0, 0, 0, 0]),
        script(3, [load, 0, progress, 9, 1]) + ramp[0],
    ]
    # The picture made anew at its shape while a load reads into it (action 21 loads the file
    # again, 22 frees and allocates the image again, 23 assigns a picture of its shape or
    # allocates it again in place): an 8-bit PCX, a JP2 and a DICOM file loaded again at the
    # load's third event, each mixed the two loads' rows and reported success.
    fixture = lambda *parts: read(os.path.join(ROOT, "tests", "fixtures", "imaging", *parts))
    third = 2 << 2
    for data in (fixture("pcx", "im_8bit.pcx"), fixture("jpeg2000", "grey.jp2"), fixture("dicom", "gray8.dcm")):
        out.append(script(1, [load, 0, third, 21, 0]) + data)
    out += [
        script(1, [load, 0, third, 22, 0]) + ramp[0],
        script(3, [load, 0, third, 22, 3]) + ramp[0],
        script(1, [load, 0, third, 23, 0]) + ramp[0],
        script(0, [load, 0, third, 23, 1]) + ramp[0],
        script(1, [load, 0, 0, 0, 0], [2, 0, progress, 22, 2]) + ramp[0],
        script(1, [load, 0, 0, 0, 0], [proc(4), 0, progress, 23, 4]) + ramp[0],
    ]
    return out


def handler_unwind_seeds():
    """Scripts of the handler target whose handlers raise or delete what the operation works on."""
    def script(setup, *calls):
        body = bytes([setup, len(calls) - 1]) + b"".join(bytes(c) for c in calls)
        return bytes([len(body)]) + body
    proc = lambda op: 3 | op << 2
    convert, resample, resample_to = proc(0), proc(5), proc(6)
    # Resample arguments: 36 makes 37 x 7 with rfNone, 37 the next size with rfTriangle, 38 with
    # the fast linear resampler. Actions: 18 raise, 19 delete the caller's bitmap, 20 delete
    # ResampleTo's target, 1 attach another bitmap.
    raise_, delete_image, delete_target = 18, 19, 20
    return {
        # A raise at the first progress event left the component watching the freed temporary
        # (Resample) or the caller's target (ResampleTo); the next operation's events read it.
        "raise-in-resample-then-convert": script(1, [resample, 36, 0, raise_, 0], [convert, 1, 0, 1, 0]),
        "raise-in-resample-to-then-convert": script(0, [resample_to, 37, 0, raise_, 0],
                                                    [convert, 1, 0x40, delete_target, 0]),
        # The caller's bitmap detached and deleted during Resample: the row guard flushed into it.
        "delete-callers-image-in-resample-none": script(0, [resample, 36, 0, delete_image, 0]),
        "delete-callers-image-in-resample-triangle": script(0, [resample, 37, 0, delete_image, 0]),
        "delete-target-in-resample-to": script(0, [resample_to, 37, 0, delete_target, 0],
                                               [resample_to, 38, 1 << 2, delete_target, 0]),
    }


def im_jpeg(side=None):
    """ImageMagick's 16 x 12 JPEG (made by tests/fixtures/imaging/raw/make_raw_pictures.sh), its
    frame made side x side when asked."""
    data = bytearray(read(os.path.join(ROOT, "tests", "fixtures", "imaging", "raw", "jpeg_16x12.jpg")))
    if side:
        sof = data.find(b"\xff\xc0")
        struct.pack_into(">HH", data, sof + 5, side, side)
    return bytes(data)


def psd(layers, resources=b""):
    """A grey 8-bit document of 4 x 4 pixels with the given layers: (width, height, deflated,
    mask width, mask height)."""
    def channel(w, h, deflated):
        if deflated:
            return struct.pack(">H", 2) + zlib.compress(bytes(w * h), 9)
        row = b"".join(bytes([257 - min(left, 128), 0]) for left in range(w, 0, -128))
        return struct.pack(">H", 1) + struct.pack(">H", len(row)) * h + row * h
    info, data = struct.pack(">H", len(layers)), b""
    for w, h, deflated, mw, mh in layers:
        chans = [(0, channel(w, h, deflated))] + ([(-2, channel(mw, mh, deflated))] if mw else [])
        info += struct.pack(">iiiiH", 0, 0, h, w, len(chans))
        for cid, c in chans:
            info += struct.pack(">hI", cid, len(c))
            data += c
        extra = (struct.pack(">IiiiiI", 20, 0, 0, mh, mw, 0) if mw else struct.pack(">I", 0)) + struct.pack(">I", 0)
        extra += b"\x01L\x01\x01"
        info += b"8BIMnorm\xff\x00\x00\x00" + struct.pack(">I", len(extra)) + extra
    info += data
    if len(info) & 1:
        info += b"\0"
    head = b"8BPS" + struct.pack(">H6xHIIHH", 1, 1, 4, 4, 8, 1) + struct.pack(">I", 0)
    head += struct.pack(">I", len(resources)) + resources
    return head + struct.pack(">II", len(info) + 8, len(info)) + info + struct.pack(">IH", 0, 0) + bytes(16)


def psd_thumbnail(jpeg):
    body = bytes(28) + jpeg
    r = b"8BIM" + struct.pack(">HHI", 1036, 0, len(body)) + body
    return r + (b"\0" if len(r) & 1 else b"")


def tiff_le(entries, blobs):
    """A little-endian TIFF: the blobs first, then one directory of (tag, type, count, value),
    where a value "blob:N" is the offset of blob N."""
    out, at = bytearray(b"II*\0\0\0\0\0"), []
    for b in blobs:
        at.append(len(out))
        out += b + (b"\0" if len(b) & 1 else b"")
    struct.pack_into("<I", out, 4, len(out))
    out += struct.pack("<H", len(entries))
    for tag, typ, count, value in sorted(entries):
        value = at[int(value[5:])] if isinstance(value, str) else value
        out += struct.pack("<HHIHH" if typ == 3 and count == 1 else "<HHII", tag, typ, count,
                           *((value, 0) if typ == 3 and count == 1 else (value,)))
    return bytes(out + struct.pack("<I", 0))


def ojpeg_seeds():
    big = im_jpeg(256)
    sos = big.find(b"\xff\xda")
    strips = 600
    offsets = struct.pack("<%dI" % strips, *([8 + sos] * strips))
    counts = struct.pack("<%dI" % strips, *([len(big) - sos] * strips))
    page = [(256, 4, 1, 256), (258, 3, 1, 8), (259, 3, 1, 6), (262, 3, 1, 6), (277, 3, 1, 3),
            (513, 4, 1, "blob:0"), (514, 4, 1, len(big))]
    many = tiff_le(page + [(257, 4, 1, strips), (273, 4, strips, "blob:1"), (278, 4, 1, 1),
                           (279, 4, strips, "blob:2")], [big, offsets, counts])
    alone = tiff_le([(e if e[0] != 256 else (256, 4, 1, 32)) for e in page] + [(257, 4, 1, 23)], [big])
    tile = im_jpeg(512)
    tiles = tiff_le([(256, 4, 1, 32), (257, 4, 1, 512), (258, 3, 1, 8), (259, 3, 1, 7), (262, 3, 1, 6),
                     (277, 3, 1, 3), (322, 3, 1, 16), (323, 3, 1, 16), (324, 4, 64, "blob:1"),
                     (325, 4, 64, "blob:2")],
                    [tile, struct.pack("<64I", *([8] * 64)), struct.pack("<64I", *([len(tile)] * 64))])
    # Pages whose strips are the restart intervals of one stream (libjpeg's, make_ojpeg_restart.cpp).
    restart = os.path.join(ROOT, "tests", "fixtures", "imaging", "tiff", "reader")
    return {"ojpeg-one-row-strips-behind-a-256-square-frame": many, "ojpeg-frame-larger-than-its-page": alone,
            "jpeg-tiles-whose-frame-is-the-page": tiles,
            "ojpeg-restart-intervals-two-a-strip": read(os.path.join(restart, "ojpeg-restart-two.tif")),
            "ojpeg-restart-interval-in-the-tag-only": read(os.path.join(restart, "ojpeg-restart-tag.tif"))}


def dc120(jpeg, pad=0):
    """A DC120 file: a big-endian TIFF naming the camera, its sub-directory pointing at the
    JPEG stored in swapped byte pairs, then Pad bytes (the picture is weighed against the data
    after the JPEG's start)."""
    if len(jpeg) & 1:
        jpeg += b"\0"
    swapped = b"".join(jpeg[i + 1:i + 2] + jpeg[i:i + 1] for i in range(0, len(jpeg), 2))
    head = bytearray(300)
    head[0:8] = b"MM\0*" + struct.pack(">I", 8)
    struct.pack_into(">H", head, 8, 3)
    struct.pack_into(">HHII", head, 10, 271, 2, 64, 100)
    struct.pack_into(">HHII", head, 22, 272, 2, 64, 164)
    struct.pack_into(">HHII", head, 34, 330, 4, 1, 52)
    struct.pack_into(">H", head, 52, 3)
    struct.pack_into(">HHIHH", head, 54, 257, 3, 1, 976, 0)
    struct.pack_into(">HHIHH", head, 66, 259, 3, 1, 7, 0)
    struct.pack_into(">HHII", head, 78, 273, 4, 1, 300)
    head[100:105] = b"Kodak"
    head[164:169] = b"DC120"
    return bytes(head) + swapped + bytes(pad)


def raw_named():
    return {"dc120-jpeg-of-another-size": dc120(im_jpeg(), 8192),
            "dc120-jpeg-claims-16000-square": dc120(im_jpeg(16000), 8192)}


def tiff_first_page(data):
    """Tags (first value, or all values for strip tables) and the strips of a TIFF file's first
    page; None when it cannot be read."""
    if data[:2] not in (b"II", b"MM") or len(data) < 8:
        return None
    e = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(e + "I", data[4:8])[0]
    if ifd + 2 > len(data):
        return None
    tags = {}
    for i in range(struct.unpack(e + "H", data[ifd:ifd + 2])[0]):
        at = ifd + 2 + 12 * i
        if at + 12 > len(data):
            return None
        tag, typ, count = struct.unpack(e + "HHI", data[at:at + 8])
        size = {3: 2, 4: 4}.get(typ)
        if not size:
            continue
        where = at + 8 if size * count <= 4 else struct.unpack(e + "I", data[at + 8:at + 12])[0]
        if where + size * count > len(data):
            return None
        tags[tag] = list(struct.unpack(e + ("H" if size == 2 else "I") * count, data[where:where + size * count]))
    strips = [data[o:o + n] for o, n in zip(tags.get(273, []), tags.get(279, []))]
    return tags, strips


def fax_strips():
    """The first strip of each fax-coded TIFF fixture, behind the target's three bytes: the width,
    the fill order and the coding."""
    out = []
    for data in whole("*.tif", "*.tiff"):
        page = tiff_first_page(data)
        if not page or not page[1] or page[0].get(259, [1])[0] not in (2, 3, 4):
            continue
        tags, strips = page
        compression = tags[259][0]
        mode = {2: 0, 4: 3}.get(compression, 2 if tags.get(292, [0])[0] & 1 else 1)
        width = tags[256][0] - 1
        out.append(bytes([width & 0xFF, (width >> 8) & 0x1F, (tags.get(266, [1])[0] == 2) | mode << 1]) + strips[0])
    return out


def lzw_strips():
    """The first strip of each LZW-coded TIFF fixture (rows of at most 1024 bytes), behind the
    target's two bytes: the row length and the fill order."""
    out = []
    for data in whole("*.tif", "*.tiff"):
        page = tiff_first_page(data)
        if not page or not page[1] or page[0].get(259, [1])[0] != 5:
            continue
        tags, strips = page
        planes = tags.get(277, [1])[0] if tags.get(284, [1])[0] == 1 else 1
        row = (tags[256][0] * planes * tags.get(258, [1])[0] + 7) // 8 - 1
        if row > 0x3FF:
            continue
        out.append(bytes([row & 0xFF, (row >> 8) | (0x80 if tags.get(266, [1])[0] == 2 else 0)]) + strips[0])
    return out


# Programs of the scene-graph target (fuzz/engine3d_scene_graph_fuzz.cpp, docs/testing.md). The
# objects it builds, by their index among the live scene objects: 0 and 8 the scenes' root
# objects, then per scene a camera (1, 9), a light (2, 10), a cube (3, 11), lines (4, 12), a
# proxy (5, 13), a direct-drawing object (6, 14), a free form (7) and an actor (15). Other
# kinds by index: scenes, viewers, library, library materials 0-2 (1 shaded, 2 textured),
# shader, bones 0-3 (two per mesh), colliders, mesh objects.
SG_KINDS = {"scene": 0, "object": 1, "viewer": 2, "library": 3, "libmaterial": 4, "shader": 5, "bone": 6,
            "collider": 7, "meshobject": 8}
SG_EVENTS = {name: i for i, name in enumerate([
    "buffer-change", "progress", "added-to-parent", "frame-changed", "texture-needed", "shader-apply",
    "direct-render", "before-render",
    "structural-change", "prepare-context", "viewer-before-render", "initiate-rendering", "wrap-up-rendering",
    "post-render", "after-render", "custom-perspective", "custom-view", "end-frame-reached", "start-frame-reached",
    "object-texture-needed", "visibility", "render-point-callback", "render-point-release", "handle-allocate",
    "handle-destroy", "notify-change", "cadencer-progress", "shader-unapply", "shader-initialize",
    "shader-finalize", "cadence-able-progress", "controler-apply", "initialize-object", "behaviour-progress",
    "effect-progress", "file-stream", "file-stream-exists", "collection-destroy"])}
SG_ACTIONS = {name: i for i, name in enumerate([
    "nothing", "free-sender", "free-owner", "free-sibling", "free-any", "clear-lists", "move-camera", "free-scene",
    "raise", "structural", "render-frame", "free-extra", "mesh-lists"])}


def sg_any(kind, index):
    """The handler argument of free-any for the object of that kind and index."""
    return SG_KINDS[kind] + len(SG_KINDS) * index


def sg_index(v):
    """A list index argument: 0..63, -1..-32, INT32_MAX or INT32_MIN."""
    if v == 2**31 - 1:
        return 0xE0
    if v == -2**31:
        return 0xE1
    return v if v >= 0 else 0xC0 + (-1 - v)


def sg_table(index):
    """An event or action byte: the first eight as they are, the others in the 0x80 band."""
    return index if index < 8 else 0x80 + index


def sg(*ops):
    """Assembles a program from (op, args...) tuples."""
    out = bytearray()
    for op, *args in ops:
        if op == "handler":
            event, action, arg = args
            out += bytes([7, sg_table(SG_EVENTS[event]), sg_table(SG_ACTIONS[action]), arg])
        elif op == "new":  # parent, class index
            out += bytes([0, 0] + list(args))
        elif op == "addchild":  # parent, child
            out += bytes([0, 1] + list(args))
        elif op == "insert":  # parent, child, index
            out += bytes([0, 2, args[0], args[1], sg_index(args[2])])
        elif op == "remove":  # child, keep children
            out += bytes([0, 3, args[0], int(args[1])])
        elif op == "moveto":  # child, parent or None
            out += bytes([0, 4, args[0], 0]) if args[1] is None else bytes([0, 4, args[0], 1, args[1]])
        elif op == "assign":  # object, source object, mesh object, source mesh object
            out += bytes([0, 5] + list(args))
        elif op == "free":  # kind, index
            out += bytes([0, 6, SG_KINDS[args[0]], args[1]])
        elif op == "teardown":  # what goes (0-31), which one (and for a class 0-19: a new one's parent)
            out += bytes([0, 6, 0xE0 | args[0]] + list(args[1:]))
        elif op == "deletechildren":
            out += bytes([0, 7, args[0], 1])
        elif op == "list":  # list selector byte, value
            out += bytes([2, args[0], sg_index(args[1])])
        elif op == "prop":  # property selector, object, further bytes
            out += bytes([3, args[0], args[1]] + list(args[2:]))
        elif op == "link":  # link selector, further bytes
            out += bytes([4] + list(args))
        elif op == "render":  # viewer
            out += bytes([5, args[0]])
        elif op == "render-object":  # viewer, object, through the buffer
            out += bytes([5, (0xC0 if len(args) > 2 and args[2] else 0x80) | args[0], args[1]])
        elif op == "libstream":  # from library, to library, how (1: keep materials, 2: from the middle)
            out += bytes([6, 0x80] + list(args))
        elif op == "lightmap":  # mesh, library, light-map index + 1 (and 0x40: buffer objects)
            out += bytes([6, 0x84] + list(args))
        elif op == "saveload":
            out += bytes([6, 1])
        elif op == "meshstream":  # from, to
            out += bytes([6, 0, args[0], args[1]])
        elif op == "copy":  # viewer, object, how (1: the viewer's copy, else the buffer's)
            out += bytes([6, 2] + list(args))
        else:
            raise ValueError(op)
    return bytes(out)


def scene_graph_seeds():
    """The reproducers of the faults the audits found in the scene graph, one program each."""
    cube, lines, light, camera, proxy, freeform, actor = 3, 4, 2, 1, 5, 7, 15
    frees_cube = ("handler", "buffer-change", "free-any", sg_any("object", cube))
    frees_material = ("handler", "buffer-change", "free-any", sg_any("libmaterial", 0))
    return {
        # A buffer's change event frees the object whose colour, texture image, texture image
        # class, shader or library material changed.
        "change-frees-colour-owner": sg(("render", 0), frees_cube, ("prop", 1, cube, 8)),
        "change-frees-texture-image-owner": sg(("render", 0), frees_cube, ("prop", 2, cube, 0, 0)),
        "change-frees-texture-class-owner": sg(("render", 0), frees_cube, ("prop", 2, cube, 3, 1)),
        "change-frees-shader-owner": sg(("render", 0), frees_material, ("prop", 4, cube, 0, 3)),
        "change-frees-library-material": sg(("render", 0), frees_material, ("prop", 4, cube, 0, 0, 8)),
        # Added-to-parent frees the new parent.
        "added-frees-parent-addchild": sg(("handler", "added-to-parent", "free-owner", 0),
                                          ("addchild", cube, lines)),
        "added-frees-parent-insert": sg(("handler", "added-to-parent", "free-owner", 0),
                                        ("insert", cube, lines, 0)),
        "added-frees-parent-remove-keep": sg(("addchild", light, cube), ("addchild", cube, lines),
                                             ("handler", "added-to-parent", "free-owner", 0),
                                             ("remove", cube, True)),
        # A frame handler frees the actor while it loads.
        "frame-frees-actor-on-load": sg(("handler", "frame-changed", "free-sender", 0),
                                        ("meshstream", freeform, actor)),
        "frame-frees-actor-on-step": sg(("handler", "frame-changed", "free-sender", 0),
                                        ("prop", 7, actor, 1, 0, 1)),
        # Shader code clears the mesh objects of the mesh it draws.
        "shader-clears-mesh-objects": sg(("handler", "shader-apply", "clear-lists", 2 + 4 * freeform),
                                         ("render", 0)),
        "texture-needed-frees-library": sg(("handler", "texture-needed", "free-any", sg_any("library", 0)),
                                           ("render", 1)),
        # Another scene's root object as a child.
        "addchild-other-root": sg(("addchild", cube, 8), ("render", 0), ("render", 1)),
        # Proxy master and camera target leading to each other, saved and read back.
        "proxy-camera-loop-saved": sg(("prop", 6, camera, proxy), ("prop", 6, proxy, camera), ("saveload",),
                                      ("render", 0)),
        # Mesh objects, skinned ones and meshes assigned to themselves.
        "assign-self": sg(("assign", freeform, freeform, 0, 0), ("assign", actor, actor, 1, 1), ("render", 1)),
        # Links undone at one end.
        "free-bone-then-draw": sg(("free", "bone", 1), ("link", 5, freeform, 0), ("render", 0)),
        "collider-moved-bone-freed": sg(("link", 0, 0, 1, 3), ("free", "bone", 2), ("render", 1)),
        "free-scene-of-buffer": sg(("render", 0), ("free", "scene", 0), ("prop", 0, 1, 8, 8, 8), ("render", 0)),
        "free-viewer-of-context": sg(("render", 0), ("render", 1), ("free", "viewer", 0), ("render", 1)),
        "free-proxy-master": sg(("free", "object", cube), ("link", 5, freeform, 0), ("render", 0)),
        "free-light-in-other-scene": sg(("link", 3, light, 1, 1), ("free", "object", light), ("render", 1)),
        "free-camera-target": sg(("free", "object", proxy), ("render", 0)),
        # A copy into a texture whose new class reports a new target: the notice frees the viewer.
        "copy-notice-frees-viewer": sg(("render", 0), ("prop", 2, cube, 3, 1),
                                       ("handler", "buffer-change", "free-any", sg_any("viewer", 0)),
                                       ("copy", 0, cube, 1), ("copy", 0, cube, 0)),
        # Programs the target found: a handler run while a camera's children are lifted frees the
        # object deleting its children, directly and through Assign.
        "camera-lift-frees-deleting-object": bytes.fromhex("0700ff10ffff0700006c06061e00000700ff10ffff07000500"),
        "camera-lift-frees-assigned-object": bytes.fromhex("0f000716000500054d32000d000805"),
        # The notice of a child leaving its old parent frees the scene and the new parent: the
        # child, left out of the tree, then deletes its children.
        "leaving-notice-frees-scene-of-new-parent": bytes.fromhex(
            "0058050a0700dc00050800013d05e8ffffffffffffffffffffffff"),
        # A viewer's before-render handler frees the viewer, and with it the buffer drawing.
        "before-render-frees-viewer": bytes.fromhex(
            "03060102037373696e653364313854474c5363656e65526f6f74534f626a01057f02"),
        # A buffer's change handler, told of the viewport a viewer gives it before it makes its
        # context, frees the viewer.
        "change-frees-viewer-making-context": bytes.fromhex(
            "ff00ffffffff05ffff58050a0700dc80050c00013d05e8ffffffffffff2bffffffffff"),
        # A shader being freed tells its library materials' users; a buffer's change handler
        # frees it again.
        "shader-freed-change-frees-it-again": bytes.fromhex("3b000700000000000000000000e2fdff1700041700040000000605"),
        # A vertex list asked for 2^31 - 1 items: out of memory, refused.
        "vertex-list-capacity-beyond-memory": bytes.fromhex("000000000000b3000800ff5800000000000006fafad9fefb51faf8fffb"),
        # A proxy told of its master's end loses it; the buffer's handler frees the proxy.
        "proxy-freed-losing-its-freed-master": bytes.fromhex(
            "05000700041c1d000000000000000000000000000000000000000000000000000000000000000000030203fdfe"),
        # A mesh object taken out of its list by Delete, which the program then frees.
        "mesh-object-deleted-from-its-list": bytes.fromhex(
            "0400dadadadadada00dadadadadadaffffffffffffffffffffffffffffffffffffffffffffffffffffff005a5a7a"),
        # A buffer's change handler frees the scene telling its buffers of a change.
        "buffer-change-frees-scene-telling-buffers": bytes.fromhex(
            "03050106030002ff0605066b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b6b9594949401010501d700fffffbffffff00f8060002ffffffff03060501"),
        # A camera freed as its parent deletes its children tells a viewer's buffer, whose
        # handler frees the scene.
        "camera-buffer-handler-frees-scene": bytes.fromhex(
            "0700ff5dffff07000091916c0705fbe1fadfff0000000000ff000700ee000700eefafefd0000"),
        # A buffer's change handler, told of a camera's end as its target is dropped, frees the
        # camera again.
        "camera-end-notice-frees-it-again": bytes.fromhex("07040403250105000700041c07030203000256020000"),
        # A capacity below the count cuts a collider off its list.
        "collider-list-capacity-cut": bytes.fromhex("0006fafefbfaf8fffafb"),
        # A frame asked to draw one object, freed before its turn by a frame handler, the
        # initialisation queue or the camera's view code (through the viewer and its buffer),
        # or while the viewer makes its context again.
        "render-object-freed-by-initiate": sg(("handler", "initiate-rendering", "free-any", sg_any("object", cube)),
                                              ("render-object", 0, cube)),
        "render-object-freed-by-init-queue": sg(("handler", "initialize-object", "free-any", sg_any("object", cube)),
                                                ("render-object", 0, cube, True)),
        "render-object-freed-by-view": sg(("handler", "custom-view", "free-any", sg_any("object", proxy)),
                                          ("render-object", 0, proxy)),
        "render-object-freed-making-context": sg(("render", 0), ("link", 2, 0, 4 * 5),
                                                 ("handler", "buffer-change", "free-any", sg_any("object", cube)),
                                                 ("render-object", 0, cube)),
        # A handle's deletion code, run as its context goes, frees the handle (deleted twice) or
        # releases the context again.
        "handle-deletion-frees-handle": sg(("render", 0), ("handler", "handle-destroy", "free-extra", 3),
                                           ("link", 2, 0, 4 * 5), ("render", 0)),
        "handle-deletion-releases-context": sg(("render", 0), ("handler", "handle-destroy", "structural", 0),
                                               ("link", 2, 0, 4 * 5), ("render", 0)),
        # Shader unapply code raises: the next frame applies the shader again.
        "shader-unapply-raises": sg(("handler", "shader-unapply", "raise", 0), ("render", 0), ("render", 0)),
        "shader-apply-raises": sg(("handler", "shader-apply", "raise", 0), ("render", 0), ("render", 0)),
        # A library read from a stream clears its materials; a user's handler frees the library.
        "library-stream-frees-library": sg(("render", 0),
                                           ("handler", "buffer-change", "free-any", sg_any("library", 0)),
                                           ("libstream", 0, 0, 0)),
        # The last controller frees the middle one, whose term (from its own list) is in hand;
        # the first frees itself.
        "controller-frees-an-earlier-one": sg(("prop", 7, actor, 1, 0, 0),
                                              ("handler", "controler-apply", "free-extra", 1), ("render", 1)),
        # The light map's texture-needed handler empties the group's indices, sets one past the
        # vertices, empties or moves the vertex list (client arrays and buffer objects).
        "light-map-clears-indices": sg(("lightmap", freeform, 0, 3),
                                       ("handler", "texture-needed", "mesh-lists", 0 + 8 * freeform), ("render", 0)),
        "light-map-index-past-vertices": sg(("lightmap", freeform, 0, 3),
                                            ("handler", "texture-needed", "mesh-lists", 1 + 8 * freeform),
                                            ("render", 0)),
        "light-map-clears-vertices": sg(("lightmap", freeform, 0, 3),
                                        ("handler", "texture-needed", "mesh-lists", 2 + 8 * freeform), ("render", 0)),
        "light-map-moves-vertices": sg(("lightmap", freeform, 0, 0x43),
                                       ("handler", "texture-needed", "mesh-lists", 3 + 8 * freeform), ("render", 0)),
        "light-map-raises": sg(("lightmap", freeform, 0, 3), ("handler", "texture-needed", "raise", 0),
                               ("render", 0), ("render", 0)),
        # Objects of every class freed while every handler and hook raises: drawn first, so that
        # the buffers are registered with their scenes and the shader set up in a context.
        "teardown-raising-every-class": sg(("render", 0), ("render", 1),
                                           *[("teardown", c, 0, 0) for c in range(20)], ("render", 0)),
        "teardown-raising-links": sg(("render", 0), ("render", 1), ("teardown", 20, 0), ("teardown", 21, 0),
                                     ("teardown", 22, 1), ("teardown", 23, 0), ("render", 1)),
        "teardown-raising-materials": sg(("render", 0), ("render", 1), ("teardown", 30, 0), ("teardown", 27, 1),
                                         ("teardown", 28, 0), ("teardown", 29, 0), ("teardown", 26, 0),
                                         ("render", 0)),
        "teardown-raising-scene-and-viewer": sg(("render", 0), ("render", 1), ("teardown", 31, 3),
                                                ("teardown", 25, 0), ("teardown", 24, 1), ("render", 0)),
        # List calls with indices and capacities out of range.
        "list-bounds": sg(("list", 0, -1), ("list", 0, 2**31 - 1), ("list", 1, -5), ("list", 1, 0),
                          ("list", 2, -1), ("list", 2 + 64, 2**31 - 1), ("list", 2 + 128, -2**31),
                          ("list", 3, -1), ("list", 4, 63), ("list", 5, -1), ("list", 5, 0), ("render", 0)),
    }


def scene_graph_event_seeds():
    """Every event and hook the target fires, with the actions that end or change what fired it:
    a program that arms the handler, then draws both viewers, progresses, copies a frame into a
    texture, changes a viewer structurally and frees the run's other parts."""
    reach = (("render", 0), ("prop", 8, 0, 0), ("copy", 0, 3, 1), ("render", 1), ("prop", 2, 3, 1, 0),
             ("prop", 1, 3, 8), ("link", 2, 0, 4), ("render", 0))
    return [sg(("handler", event, action, arg), *reach) for event in SG_EVENTS
            for action, arg in (("free-sender", 0), ("free-owner", 0), ("raise", 0), ("free-any", sg_any("viewer", 0)),
                                ("free-extra", 3), ("structural", 0), ("render-frame", 1))]


# Seeds of the faults an audit found, kept by name (make_corpus leaves them in place).
NAMED = {
    "imaging_psd_fuzz": lambda: {
        "psd-layers-together-over-the-budget": psd([(1500, 1000, True, 0, 0)] * 3),
        "psd-mask-over-the-budget": psd([(4, 4, True, 3000, 2000)]),
        "psd-thumbnail-over-the-budget": psd([(4, 4, False, 0, 0)], psd_thumbnail(im_jpeg(3000)))},
    "imaging_tiff_read_fuzz": ojpeg_seeds,
    "imaging_tiff_write_fuzz": lambda: {"wide-rows-%s" % name: bytes([first]) + bytes(range(1, 64))
                                        for first, name in ((0x2A, "none"), (0x6A, "lzw"), (0xAA, "packbits"),
                                                            (0xEA, "deflate"))},
    "imaging_camera_raw_fuzz": raw_named,
    "imaging_camera_raw_read_fuzz": raw_named,
    "engine3d_scene_graph_fuzz": scene_graph_seeds,
    "imaging_bitmap_ops_fuzz": lambda: {
        # Paint wrote through the rows of an image whose allocation a GUI bitmap refused, given a
        # size afterwards: IsEmpty said it had pixels, ScanLine gave nil.
        "paint-through-rows-of-a-refused-size": base64.b64decode(
            "DQAAqU44cGxhAAAB2NgoJycn2NhUANjYAAD42ADIvgAB2NjY2Cj//icnJycx2NjY2DHY2P8AAMe9AgICAQAAyGLY2Nj/v///ANgAAMe9"
            "AgICAXRmb3IAAMi+AAE3VE/Y2AEN2NjY+NjY2NjY2P+///8A2AICAQAAyL4AAdjY2NjYAAHY2NjYMdjY/wAAx70CAgIBAADIYmplY3RF"
            "AAAAQAUv1gAAAA==")},
    "imaging_component_handlers_fuzz": handler_unwind_seeds,
}


SOURCES = {
    "graphics_coverage_fuzz": coverage_paths,
    "imaging_bmp_fuzz": lambda: whole("*.bmp"),
    "imaging_dib_fuzz": lambda: [d[14:] for d in whole("*.bmp") if d[:2] == b"BM"],
    "imaging_png_fuzz": lambda: whole("*.png"),
    "imaging_ico_fuzz": lambda: whole("*.ico", "*.cur"),
    "imaging_jpeg_fuzz": lambda: whole("*.jpg", "*.jpeg"),
    "imaging_pnm_fuzz": lambda: whole("*.pbm", "*.pgm", "*.ppm", "*.pnm"),
    "imaging_psd_fuzz": lambda: whole("*.psd"),
    "imaging_tga_fuzz": lambda: whole("*.tga"),
    "imaging_wbmp_fuzz": lambda: whole("*.wbmp"),
    "imaging_tiff_tags_fuzz": lambda: whole("*.tif", "*.tiff"),
    "imaging_tiff_read_fuzz": lambda: whole("*.tif", "*.tiff"),
    "imaging_tiff_write_fuzz": lambda: whole("*.tif", "*.tiff"),
    "imaging_ccitt_fuzz": fax_strips,
    "imaging_tiff_lzw_fuzz": lzw_strips,
    "imaging_detect_fuzz": lambda: whole("sample.*"),
    "imaging_io_load_fuzz": lambda: whole("sample.*", "*.gif", "*.tga", "*.ico"),
    "imaging_program_load_fuzz": program_load,
    "imaging_exif_fuzz": lambda: from_jpegs(0xE1, b"Exif"),
    "imaging_jpeg_iptc_fuzz": lambda: from_jpegs(0xED),
    "imaging_xmp_fuzz": lambda: from_jpegs(0xE1, b"http://ns.adobe.com/xap/1.0/") + xmp(),
    "imaging_icc_fuzz": lambda: whole("*.icc"),
    "imaging_psd_resources_fuzz": lambda: [r for d in whole("*.psd") for r in psd_resources(d)],
    "imaging_url_fuzz": url,
    "imaging_zlib_fuzz": zlib_seeds,
    "imaging_jpeg2000_fuzz": lambda: whole("*.jp2", "*.j2k"),
    "imaging_dicom_fuzz": lambda: whole("*.dcm"),
    "imaging_hdphoto_fuzz": lambda: whole("*.wdp", "*.hdp"),
    "imaging_gif_fuzz": lambda: whole("*.gif"),
    "imaging_gif_lzw_fuzz": gif_frames,
    "imaging_pcx_fuzz": lambda: whole("*.pcx", "*.dcx"),
    "imaging_camera_raw_fuzz": lambda: raw_files() + raw_structures(),
    "imaging_camera_raw_read_fuzz": lambda: raw_files() + raw_structures(),
    "imaging_memo_clipboard_fuzz": memo_blocks,
    "imaging_annot_fuzz": annot_blocks,
    "imaging_avi_fuzz": avi_files,
    "imaging_bitmap_ops_fuzz": bitmap_ops,
    # Programs: every event with the actions that end what fired it (the faults are named seeds).
    "engine3d_scene_graph_fuzz": scene_graph_event_seeds,
    "imaging_component_handlers_fuzz": component_handlers,
}


def main():
    flt = sys.argv[1] if len(sys.argv) > 1 else ""
    for name, source in SOURCES.items():
        if flt not in name:
            continue
        seeds = [s for s in source() if 0 < len(s) <= LARGER_SEEDS.get(name, MAX_SEED)]
        target = os.path.join(ROOT, "fuzz", "corpus", name)
        binary = os.path.join(ROOT, "build-fuzz", "fuzz", name)
        with tempfile.TemporaryDirectory() as raw:
            for i, s in enumerate(seeds):
                with open(os.path.join(raw, "seed%03d" % i), "wb") as f:
                    f.write(s)
            # Seeds made here (a hash from the merge, or seedNNN copied) are made again; a seed given
            # a name by hand (a fuzzer finding kept as a regression case) stays.
            os.makedirs(target, exist_ok=True)
            for f in os.listdir(target):
                if re.fullmatch(r"[0-9a-f]{40}|seed[0-9]{3}", f):
                    os.remove(os.path.join(target, f))
            if os.access(binary, os.X_OK):
                subprocess.run([binary, "-merge=1", "-timeout=10", "-rss_limit_mb=4096", target, raw],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            else:
                for f in os.listdir(raw):
                    shutil.copy(os.path.join(raw, f), target)
        for seed, data in (NAMED[name]() if name in NAMED else {}).items():
            with open(os.path.join(target, seed), "wb") as f:
                f.write(data)
        kept = os.listdir(target)
        print("%-30s %3d seeds, %6d bytes" % (name, len(kept), sum(os.path.getsize(os.path.join(target, f))
                                                                   for f in kept)))


if __name__ == "__main__":
    main()
