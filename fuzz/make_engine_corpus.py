#!/usr/bin/env python3
"""Makes the committed seed corpora fuzz/corpus/<target>/ of the engine and program fuzz targets.

Mesh, texture image and settings seeds come from our own writers (build-fuzz/fuzz/tools/
make_engine_seeds); picture seeds are the test fixtures of at most 4 KB, each behind the
selector byte its target reads first, and a run-length TGA sculpt map carrying the program's
author tag, written here. Each set is minimised with the target itself (libFuzzer's -merge=1),
so build the targets first (scripts/fuzz.sh 0). The seeds a run adds are listed in
fuzz/corpus/<target>.made; the next run removes those and nothing else before it merges again.
Usage: fuzz/make_engine_corpus.py [filter]
"""
import glob
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-fuzz", "fuzz")
MAX_SEED = 4096
SCULPT_EXTS = ["tga", "bmp", "png"]  # the order of the sculpt-map target's table


def fixtures(ext):
    found = glob.glob(os.path.join(ROOT, "tests", "fixtures", "**", "*." + ext), recursive=True)
    return [open(f, "rb").read() for f in sorted(found) if os.path.getsize(f) <= MAX_SEED]


def tagged_tga(side=64):
    """A run-length true-colour TGA of one grey, with the author field the program writes."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 24, 0)
    runs = (bytes([0xFF, 127, 127, 127]) * ((side * side) // 128))
    ext = bytearray(495)
    struct.pack_into("<H", ext, 0, 495)
    ext[2:2 + 15] = b"VENDRIL PROJECT"
    ext_offset = len(header) + len(runs)
    footer = struct.pack("<II", ext_offset, 0) + b"TRUEVISION-XFILE.\0"
    return header + runs + bytes(ext) + footer


def sculpt():
    out = [bytes([0]) + tagged_tga()]
    for i, ext in enumerate(SCULPT_EXTS):
        out += [bytes([i]) + d for d in fixtures(ext)]
    return out


EXTRA = {
    "platform_bmp_fuzz": lambda: fixtures("bmp"),
    "app_sculpt_map_fuzz": sculpt,
}


def main():
    flt = sys.argv[1] if len(sys.argv) > 1 else ""
    with tempfile.TemporaryDirectory() as made:
        subprocess.run([os.path.join(BUILD, "tools", "make_engine_seeds"), made], check=True)
        targets = sorted(set(os.listdir(made)) | set(EXTRA))
        for name in targets:
            if flt not in name:
                continue
            raw = os.path.join(made, name)
            os.makedirs(raw, exist_ok=True)
            for i, s in enumerate(EXTRA.get(name, list)()):
                if 0 < len(s) <= MAX_SEED:
                    with open(os.path.join(raw, "fixture%03d" % i), "wb") as f:
                        f.write(s)
            target = os.path.join(ROOT, "fuzz", "corpus", name)
            # Only the seeds this script's last merge added (listed in fuzz/corpus/<target>.made) are
            # made again; every other file stays: seeds named by hand, fuzzer findings kept as
            # regression cases and what fuzzing campaigns added, and the merge starts from them.
            os.makedirs(target, exist_ok=True)
            made_list = target + ".made"
            if os.path.exists(made_list):
                for f in open(made_list).read().split():
                    if os.path.basename(f) == f and os.path.isfile(os.path.join(target, f)):
                        os.remove(os.path.join(target, f))
            before = set(os.listdir(target))
            subprocess.run([os.path.join(BUILD, name), "-merge=1", "-timeout=10", "-rss_limit_mb=4096", target, raw],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(made_list, "w") as f:
                f.write("".join(n + "\n" for n in sorted(set(os.listdir(target)) - before)))
            kept = os.listdir(target)
            print("%-30s %3d seeds, %6d bytes" % (name, len(kept), sum(os.path.getsize(os.path.join(target, f))
                                                                       for f in kept)))


if __name__ == "__main__":
    main()
