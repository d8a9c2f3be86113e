// Loaders of the CIFF cameras: the Huffman-coded blocks with optional low bits, and the two
// packed 10-bit layouts of the early models.
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// Whether the compressed data follows a block of separate low bits: without them, the
// Huffman data from byte 540 on escapes every 0xFF with a 0x00.
int32_t CanonHasLowBits(TIERAWState& S) {
  uint8_t test[16384];
  RAWSeek(S, 0);
  // A file shorter than the probe is not data missing from the frame.
  const int64_t pastEnd = S.InputPastEnd;
  RAWRead(S, test, sizeof(test));
  S.InputPastEnd = pastEnd;
  // The answer stays 1 when the probe holds no 0xFF at all. One 0xFF before a nonzero byte settles
  // it as 1 at once, so 0 needs each 0xFF seen to be followed by 0x00.
  int32_t ret = 1;
  // The scan stops one byte short of the buffer's end so that test[i + 1] stays inside it.
  for (int32_t i = 540; i < 16383; ++i)
    if (test[i] == 0xFF) {
      if (test[i + 1]) return 1;
      ret = 0;
    }
  return ret;
}

}  // namespace

void canon_compressed_load_raw(TIERAWState& S) {
  // Below eight columns a band has no whole block to decode.
  if (S.RawWidth < 8 || S.RawHeight <= 0) return;
  std::vector<uint16_t> band;
  try {
    band.resize(size_t(S.RawWidth) * 8);
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory("canon_compressed_load_raw");
  }
  const int32_t lowbits = CanonHasLowBits(S);
  // Low bits widen each value by two bits, so it is shifted two places less and both forms end on
  // one scale: 512 << 4 and (512 << 2) << 2 are both 8192.
  const int32_t shift = 4 - 2 * lowbits;
  // The low bits take two bits a pixel, RawHeight * RawWidth / 4 bytes, and push the Huffman data
  // back by that much; without them it starts at 540.
  RAWSeek(S, 540 + int64_t(S.RawHeight) * lowbits * S.RawWidth / 4);
  S.ZeroAfterFF = true;
  RAWGetBits(S, -1);
  int32_t carry = 0;
  int64_t pixels = 0;
  int32_t pred[2] = {0, 0};
  int64_t blackSum = 0;
  for (int32_t row = 0; row < S.RawHeight; row += 8) {
    if (!RAWLoadProgress(S, row, S.RawHeight) || RAWBitsExhausted(S)) break;
    uint16_t* out = band.data();
    for (int32_t block = 0; block < S.RawWidth / 8; ++block) {
      int32_t diff[64] = {};
      // After the first symbol, a 0 ends the block and leaves the remaining differences zero.
      // Otherwise the high nibble counts positions to skip and the low nibble is the difference's
      // length: 0x23 at i = 5 moves to 7 and reads three bits into diff[7]. 0xFF leaves a single
      // zero.
      for (int32_t i = 0; i < 64; ++i) {
        const int32_t sym = RAWHuffDecode(S, i == 0 ? 0 : S.SecondRoot);
        if (sym == 0 && i > 0) break;
        if (sym == 0xFF) continue;
        i += sym >> 4;
        const int32_t len = sym & 15;
        if (len == 0) continue;
        const int32_t d = RAWHuffDiff(S, len);
        // A skip can pass the block's end, as 0xF1 at i = 60 gives 75. The difference's bits are
        // taken from the stream first, so decoding stays in step while nothing is stored.
        if (i < 64) diff[i] = d;
      }
      // The first difference is relative to the previous block's first one, and this chain runs on
      // across bands.
      diff[0] += carry;
      carry = diff[0];
      for (int32_t i = 0; i < 64; ++i) {
        // Blocks run along the rows as 64 successive pixels, not as 8 x 8 tiles, so a raw row can
        // begin in mid-block; both predictors restart at 512 exactly there.
        if (pixels++ % S.RawWidth == 0) pred[0] = pred[1] = 512;
        pred[i & 1] += diff[i];
        *out++ = uint16_t(pred[i & 1]);
      }
    }
    if (lowbits) {
      // The bit reader shares this stream, so its position is put back after the low bits are
      // read, or the next band would decode from the wrong place.
      const int64_t save = RAWTell(S);
      RAWSeek(S, 26 + int64_t(row) * S.RawWidth / 4);
      uint16_t* p = band.data();
      for (int32_t i = 0; i < S.RawWidth * 2; ++i) {
        const int32_t c = RAWGetByte(S);
        // The lowest bit pair belongs to the first of the four pixels: 0xE4 gives them 0, 1, 2 and
        // 3.
        for (int32_t r = 0; r < 8; r += 2, ++p) {
          uint32_t v = (uint32_t(*p) << 2) + ((c >> r) & 3);
          if (S.RawWidth == 2672 && v < 512) v += 2;
          *p = uint16_t(v);
        }
      }
      RAWSeek(S, save);
    }
    for (int32_t r = 0; r < 8; ++r) {
      const int32_t irow = row + r - S.TopMargin;
      // Rows outside the picture are left out of the black sum too, which matches the S.Height
      // rows in the divisor below.
      if (irow < 0 || irow >= S.Height) continue;
      const uint16_t* src = band.data() + size_t(r) * S.RawWidth;
      for (int32_t col = 0; col < S.RawWidth; ++col) {
        const int32_t icol = col - S.LeftMargin;
        if (icol >= 0 && icol < S.Width)
          RAWStore(S, irow, icol, uint32_t(src[col]) << shift);
        else
          blackSum += src[col];
      }
    }
  }
  if (S.RawWidth > S.Width)
    S.Black = RAWBlackFromSum(blackSum << shift, 1, int64_t(S.RawWidth - S.Width) * S.Height);
}

void canon_row1120_load_raw(TIERAWState& S) {
  uint8_t data[1120];
  uint16_t pixel[896];
  int64_t blackSum = 0;
  const int32_t evens = (S.Height + 1) / 2;
  for (int32_t irow = 0; irow < S.Height; ++irow) {
    if (!RAWLoadProgress(S, irow, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data, 1120);
    for (int32_t g = 0; g < 112; ++g) {
      const uint8_t* b = data + g * 10;
      uint16_t* w = pixel + g * 8;
      // Ten bytes give eight values. b[1] holds the low pairs of the first four from its top bits
      // down, b[9] those of the last four from its bottom bits up. With b[0] = 0x80 and b[1] =
      // 0xC0 the first value is 515.
      w[0] = uint16_t(b[0] * 4 + (b[1] >> 6));
      w[1] = uint16_t(b[2] * 4 + ((b[1] >> 4) & 3));
      w[2] = uint16_t(b[3] * 4 + ((b[1] >> 2) & 3));
      w[3] = uint16_t(b[4] * 4 + (b[1] & 3));
      w[4] = uint16_t(b[5] * 4 + (b[9] & 3));
      w[5] = uint16_t(b[6] * 4 + ((b[9] >> 2) & 3));
      w[6] = uint16_t(b[7] * 4 + ((b[9] >> 4) & 3));
      w[7] = uint16_t(b[8] * 4 + (b[9] >> 6));
    }
    // The even rows come first, then the odd ones: for a height of 5, evens is 3 and the rows land
    // on 0, 2, 4, 1, 3.
    const int32_t row = irow < evens ? irow * 2 : (irow - evens) * 2 + 1;
    for (int32_t col = 0; col < 896; ++col) {
      if (col < S.Width)
        RAWStore(S, row - S.TopMargin, col - S.LeftMargin, uint32_t(pixel[col]) << 4);
      else
        blackSum += pixel[col];
    }
  }
  if (S.Width < 896) S.Black = RAWBlackFromSum(blackSum, 16, int64_t(896 - S.Width) * S.Height);
}

void canon_pack10_load_raw(TIERAWState& S) {
  if (S.RawWidth <= 0) return;
  // Rounded up to whole groups of eight, so that unpacking a last partial group stays inside both
  // buffers.
  const int32_t groups = (S.RawWidth + 7) / 8;
  std::vector<uint8_t> data(size_t(groups) * 10);
  std::vector<uint16_t> pixel(size_t(groups) * 8);
  int64_t blackSum = 0;
  const int32_t rows = RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWInputExhausted(S)) break;
    RAWRead(S, data.data(), int64_t(S.RawWidth) * 10 / 8);
    for (int32_t g = 0; g < groups; ++g) {
      const uint8_t* b = data.data() + g * 10;
      uint16_t* w = pixel.data() + g * 8;
      // The bits run from the top down through 16-bit words whose low byte comes first, hence the
      // order b[1], b[0], b[3], b[2]. The mask drops the neighbour's bits that the left shifts
      // bring along.
      w[0] = uint16_t((b[1] << 2 | b[0] >> 6) & 0x3FF);
      w[1] = uint16_t((b[0] << 4 | b[3] >> 4) & 0x3FF);
      w[2] = uint16_t((b[3] << 6 | b[2] >> 2) & 0x3FF);
      w[3] = uint16_t((b[2] << 8 | b[5]) & 0x3FF);
      w[4] = uint16_t((b[4] << 2 | b[7] >> 6) & 0x3FF);
      w[5] = uint16_t((b[7] << 4 | b[6] >> 4) & 0x3FF);
      w[6] = uint16_t((b[6] << 6 | b[9] >> 2) & 0x3FF);
      w[7] = uint16_t((b[9] << 8 | b[8]) & 0x3FF);
    }
    const int32_t irow = row - S.TopMargin;
    for (int32_t col = 0; col < S.RawWidth; ++col) {
      const int32_t icol = col - S.LeftMargin;
      if (icol < S.Width)
        RAWStore(S, irow, icol, uint32_t(pixel[size_t(col)]) << 4);
      else if (irow >= 0 && irow < S.Height)
        blackSum += pixel[size_t(col)];
    }
  }
  // The factor 16 puts the masked sum on the scale of the stored values, which were shifted left
  // by 4.
  if (S.Width < S.RawWidth)
    S.Black = RAWBlackFromSum(blackSum, 16, int64_t(S.RawWidth - S.Width) * S.Height);
}

}  // namespace imaging
