#!/usr/bin/env python3
"""Makes the committed seed corpora fuzz/corpus/<target>/ of the imaging and graphics fuzz targets.

Seeds come from the test fixtures (tests/fixtures/ and ../shared/fixtures/), files of at most
4 KB, or from small payloads cut out of them (EXIF and IPTC segments of JPEG files, the
resource section of PSD files); a few targets get seeds written here. Each set is then
minimised with the target itself (libFuzzer's -merge=1), so build the targets first
(scripts/fuzz.sh 0). Usage: fuzz/make_corpus.py [target-name-filter]
"""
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
        kept = os.listdir(target)
        print("%-30s %3d seeds, %6d bytes" % (name, len(kept), sum(os.path.getsize(os.path.join(target, f))
                                                                   for f in kept)))


if __name__ == "__main__":
    main()
