#!/bin/sh
# Writes the named seeds of the GIF and anymap targets that other programs make: giflib's
# gifbuild (a GIF rebuilt from its text dump), netpbm's pamtogif and pgmramp, ImageMagick; and
# the two seeds whose last byte makes the target's progress handler cut the stream at the first
# event (fuzz/changing_stream.h: 0x14 cuts to an eighth with the size kept, 0x24 cuts a quarter
# of what is left). Also two files of one format one after the other, as ImageMagick and
# opj_compress write them, for the readers that must stop at their file's end (PCX, DCX, TGA,
# icons, JPEG, JPEG 2000; the icon target's first byte is its mode). make_corpus.py leaves
# named seeds in place.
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

convert -size 13x7 gradient:red-blue "$tmp/t.ppm"
twice() { cat "$1" "$1" > "$2"; }
convert "$tmp/t.ppm" -colors 200 "$tmp/t.pcx" && twice "$tmp/t.pcx" corpus/imaging_pcx_fuzz/im_two_8bit.pcx
twice "$fixtures/pcx/pages.dcx" corpus/imaging_pcx_fuzz/im_two_files.dcx
convert "$tmp/t.ppm" -compress RLE "$tmp/t.tga" && twice "$tmp/t.tga" corpus/imaging_tga_fuzz/im_two_rle.tga
convert "$tmp/t.ppm" \( +clone -resize 8x8! \) "$tmp/t.ico"
{ printf '\000'; cat "$tmp/t.ico" "$tmp/t.ico"; } > corpus/imaging_ico_fuzz/im_two_multi.ico
convert "$tmp/t.ppm" "$tmp/t.jpg" && twice "$tmp/t.jpg" corpus/imaging_jpeg_fuzz/im_two_files.jpg
opj_compress -n 2 -i "$tmp/t.ppm" -o "$tmp/t.jp2" >/dev/null && twice "$tmp/t.jp2" corpus/imaging_jpeg2000_fuzz/opj_two_files.jp2
opj_compress -n 2 -i "$tmp/t.ppm" -o "$tmp/t.j2k" >/dev/null && twice "$tmp/t.j2k" corpus/imaging_jpeg2000_fuzz/opj_two_files.j2k
