// Kodak's tone curve and the loaders that use it, the lossless predictive Huffman data of the
// TIFF-structured Canon and Kodak files, and the DC120's rotated rows.
#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/codecs/raw/raw_tiff.h"

namespace imaging {

namespace {

bool IsKodak(const TIERAWState& S) { return strcasecmp(S.Make, "KODAK") == 0; }

// The JPEG-like header of the predictive data: frame size and the two Huffman trees.
bool ReadPredictiveHeader(TIERAWState& S, int32_t& High, int32_t& Wide, int32_t (&Roots)[2]) {
  Roots[0] = Roots[1] = -1;
  if (RAWGet2(S) != 0xFFD8) return false;
  uint8_t data[256];
  uint32_t marker;
  do {
    marker = RAWGet2(S);
    // A JPEG segment's length counts its own two bytes. What remains must fit data, so a length
    // below 2 or a payload of 256 bytes or more rejects the header.
    const int32_t len = int32_t(RAWGet2(S)) - 2;
    if (marker <= 0xFF00 || len < 0 || len >= 256) return false;
    RAWRead(S, data, len);
    if (marker == 0xFFC3) {
      // Byte 0 is the sample precision; height and width follow, high byte first. The width is
      // doubled because each position carries two interleaved values, which the caller decodes
      // with alternating trees.
      High = (data[1] << 8) | data[2];
      Wide = ((data[3] << 8) | data[4]) * 2;
    } else if (marker == 0xFFC4) {
      // Clearing the nodes invalidates trees from an earlier segment, so their roots are dropped
      // with them.
      RAWClearNodes(S);
      Roots[0] = Roots[1] = -1;
      size_t p = 0;
      // One segment can hold both trees, each led by its number, 0 or 1; another number ends the
      // parsing.
      while (p < size_t(len) && data[p] <= 1) {
        const int32_t which = data[p];
        Roots[which] = S.FreeNode;
        p += 1 + MakeHuffmanTree(S, data + p + 1, size_t(len) - p - 1);
      }
    }
  } while (marker != 0xFFDA);
  // A tree the header never defined decodes as one empty node (symbol 0).
  for (int32_t& r : Roots)
    if (r < 0) r = RAWNewNode(S);
  return true;
}

}  // namespace

void ReadKodakCurve(TIERAWState& S, uint16_t (&Curve)[RAWCurveSize]) {
  for (int32_t i = 0; i < RAWCurveSize; ++i) Curve[i] = uint16_t(i);
  // Other makers leave with the identity curve, RgbMax unchanged and the stream where it stood.
  if (!IsKodak(S)) return;
  // A nonzero CurveOffset first makes the directory at byte 12 be searched for tag 2317, whose
  // value and count replace the offset and length. Without that tag the existing pair is used.
  if (S.CurveOffset) {
    RAWSeek(S, 12);
    const int32_t entries = RAWReadEntryCount(S);
    for (int32_t i = 0; i < entries; ++i) {
      const TRAWTiffEntry e = RAWReadTiffEntry(S);
      if (e.Tag == 2317) {
        S.CurveOffset = e.Value;
        S.CurveLength = int32_t(std::min<uint32_t>(e.Count, INT32_MAX));
      }
    }
  }
  if (S.CurveOffset) {
    // The curve has 4096 entries; a length outside 1..4096 is damage.
    if (S.CurveLength <= 0 || S.CurveLength > RAWCurveSize) RAWSetAbort(S);
    const int32_t n = std::clamp(S.CurveLength, 0, RAWCurveSize);
    if (n > 0) {
      RAWSeek(S, S.CurveOffset);
      for (int32_t i = 0; i < n; ++i) Curve[i] = RAWGet2(S);
      // A short curve is extended with its last value: with 1024 entries, 1024 to 4095 repeat
      // entry 1023. RgbMax takes the same shift by 2 as the pixels, so a last value of 4095 gives
      // 16380.
      for (int32_t i = n; i < RAWCurveSize; ++i) Curve[i] = Curve[n - 1];
      S.RgbMax = Curve[n - 1] << 2;
    }
  }
  RAWSeek(S, S.DataOffset);
}

void predictive_huffman_load_raw(TIERAWState& S) {
  uint16_t curve[RAWCurveSize];
  ReadKodakCurve(S, curve);
  int32_t minimum = INT_MAX;
  // The JPEG-style header is big-endian. The order is changed only after the curve has been read
  // in the order S held before.
  S.Order = 0x4D4D;
  int32_t high = 0, wide = 0;
  int32_t roots[2];
  if (!ReadPredictiveHeader(S, high, wide, roots) || wide <= 0) return;
  // A frame larger than the raw image only repeats positions; codes of no bits would make
  // a forged one cost its full size in time.
  const int64_t area = int64_t(RAWLoaderRows(S)) * std::max(S.RawWidth, S.Width + S.LeftMargin);
  // The quotient is rounded up by the added row, so the limited frame still covers the whole raw
  // area.
  high = int32_t(std::min<int64_t>(high, area / wide + 1));
  S.ZeroAfterFF = true;
  RAWGetBits(S, -1);
  int32_t vpred[2] = {2048, 2048}, hpred[2] = {0, 0};
  int64_t blackSum = 0;
  bool visibleStored = false;
  for (int32_t row = 0; row < high; ++row) {
    if (!RAWLoadProgress(S, row, high) || RAWBitsExhausted(S)) break;
    for (int32_t col = 0; col < wide; ++col) {
      const int32_t len = RAWHuffDecode(S, roots[col & 1]);
      const int32_t diff = RAWHuffDiff(S, len);
      // The first two columns are predicted from the same column of the row above, starting at
      // 2048; later ones from the value two columns to the left.
      if (col < 2) {
        vpred[col] += diff;
        hpred[col] = vpred[col];
      } else {
        hpred[col & 1] += diff;
      }
      const int32_t v = std::max(hpred[col & 1], 0);
      // The coded frame's width need not be the raw width, so the pixel's running index is mapped
      // to a raw row and column.
      const int64_t j = int64_t(row) * wide + col;
      int64_t r, c;
      // This width is coded as three full-height vertical strips of 1680, 1680 and 1748 columns,
      // one after the other. Index 1680 * high + 5 is in strip 1, at row 0 and column 1685.
      if (S.RawWidth == 5108) {
        const int64_t slice = j / (1680 * int64_t(high));
        if (slice < 2) {
          r = j / 1680 % high;
          c = j % 1680 + 1680 * slice;
        } else {
          const int64_t k = j - 3360 * int64_t(high);
          r = k / 1748;
          c = k % 1748 + 3360;
        }
      } else {
        if (S.RawWidth <= 0) return;
        r = j / S.RawWidth;
        c = j % S.RawWidth;
      }
      const int64_t irow = r - S.TopMargin;
      if (irow < 0 || irow >= S.Height) continue;
      const int64_t icol = c - S.LeftMargin;
      // The predictors themselves stay unclamped; only the index is held to 0..4095, so later
      // differences still add up correctly.
      const int32_t value = curve[std::min(v, RAWCurveSize - 1)];
      if (icol >= 0 && icol < S.Width) {
        RAWStore(S, int32_t(irow), int32_t(icol), uint32_t(value) << 2);
        minimum = std::min(minimum, value);
        visibleStored = true;
      } else if (icol >= S.Width) {
        blackSum += value;
      }
    }
  }
  // Kodak files take the darkest visible value as black, times 4 to match the stored scale. If
  // nothing was stored, Black is left alone, since minimum is still INT_MAX. Other makers use the
  // masked columns right of the picture.
  if (IsKodak(S)) {
    if (visibleStored) S.Black = minimum * 4;
  } else if (S.Width < S.RawWidth) {
    S.Black = RAWBlackFromSum(blackSum, 4, int64_t(S.RawWidth - S.Width) * S.Height);
  }
}

void kodak_easy_load_raw(TIERAWState& S) {
  uint16_t curve[RAWCurveSize];
  ReadKodakCurve(S, curve);
  if (S.RawWidth <= 0) return;
  std::vector<uint8_t> pixel(size_t(S.RawWidth));
  int64_t blackSum = 0;
  const bool masked = S.Width < S.RawWidth;
  if (masked) S.Black = 0;
  const int32_t rows = RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWInputExhausted(S)) break;
    RAWRead(S, pixel.data(), S.RawWidth);
    const int32_t irow = row - S.TopMargin;
    for (int32_t col = 0; col < S.RawWidth; ++col) {
      const int32_t icol = col - S.LeftMargin;
      // Samples are single bytes, so they reach only the curve's first 256 entries.
      const uint16_t v = curve[pixel[size_t(col)]];
      if (icol >= 0 && icol < S.Width)
        RAWStore(S, irow, icol, uint32_t(v) << 2);
      else if (irow >= 0 && irow < S.Height)
        blackSum += v;
    }
  }
  if (masked) S.Black = RAWBlackFromSum(blackSum, 4, int64_t(S.RawWidth - S.Width) * S.Height);
  // This comes last so that it overrides the level worked out from the masked columns.
  if (std::strncmp(S.Model, "DC2", 3) == 0) S.Black = 0;
}

void dc120_load_raw(TIERAWState& S) {
  static constexpr int32_t Mul[4] = {162, 192, 187, 92};
  static constexpr int32_t Add[4] = {0, 636, 424, 212};
  uint8_t pixel[848];
  for (int32_t row = 0; row < S.Height; ++row) {
    if (!RAWLoadProgress(S, row, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, pixel, 848);
    // Each row is stored rotated, by an amount that depends on the row number and its remainder by
    // 4. Row 1 has 192 + 636 = 828, so column 0 comes from byte 828 and column 20 wraps round to
    // byte 0.
    const int32_t shift = row * Mul[row & 3] + Add[row & 3];
    for (int32_t col = 0; col < S.Width && col < 848; ++col)
      RAWStore(S, row, col, uint32_t(pixel[(col + shift) % 848]) << 6);
  }
}

}  // namespace imaging
