#!/bin/sh
# Writes the named seeds of the GIF and anymap targets that other programs make: giflib's
# gifbuild (a GIF rebuilt from its text dump), netpbm's pamtogif and pgmramp, ImageMagick; and
# the two seeds whose last byte makes the target's progress handler cut the stream at the first
# event (fuzz/changing_stream.h: 0x14 cuts to an eighth with the size kept, 0x24 cuts a quarter
# of what is left). make_corpus.py leaves named seeds in place.
set -e
cd "$(dirname "$0")"
gif=corpus/imaging_gif_fuzz
pnm=corpus/imaging_pnm_fuzz
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixtures=../tests/fixtures/imaging

gifbuild -d "$fixtures/gif/anim.gif" > "$tmp/anim.txt"
gifbuild "$tmp/anim.txt" > "$gif/giflib_anim.gif"
ppmpat -g2 -color red,blue 24 16 > "$tmp/a.ppm"
pamtogif -interlace -comment "netpbm comment" "$tmp/a.ppm" > "$gif/netpbm_interlaced_comment.gif" 2>/dev/null
convert -size 20x12 gradient:red-blue -set comment "ImageMagick comment" -interlace GIF "$gif/im_interlaced.gif"
pgmramp -lr 16 8 | pnmtoplainpnm > "$pnm/netpbm_ramp_p2.pgm"
convert -size 13x5 xc:white -fill black -draw "line 0,0 12,4" -compress none "pbm:$pnm/im_plain_p1.pbm"

python3 - "$fixtures" "$gif" "$pnm" <<'PY'
import sys
fixtures, gif, pnm = sys.argv[1:]
for src, dst, control in ((fixtures + "/gif/anim.gif", gif + "/shrinking_anim.gif", 0x14),
                          (fixtures + "/pnm/p3_255.ppm", pnm + "/shrinking_p3.ppm", 0x24)):
    with open(src, "rb") as f:
        data = f.read()
    with open(dst, "wb") as f:
        f.write(data + bytes([control]))
PY
