// Loaders of the Nikon family: Huffman-coded differences through a tone curve, plain 12-bit
// rows, and the packed and field-interlaced layouts of the early Coolpix models.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// 16 counts, then the difference lengths in code order; the table lists 13 symbols for its 14
// codes, and the longest code takes the next length, 13.
constexpr uint8_t NikonTree[] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0,
                                 5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 13};

}  // namespace

void nikon_compressed_load_raw(TIERAWState& S) {
  // The nodes are cleared before the tree is built because decoding below starts from node 0.
  RAWClearNodes(S);
  MakeHuffmanTree(S, NikonTree, sizeof(NikonTree));
  // At CurveOffset stand four signed start predictors, the curve's length and then its entries,
  // all 16-bit, so they must be read in this order.
  RAWSeek(S, S.CurveOffset);
  int32_t vpred[4];
  for (int32_t& v : vpred) v = int16_t(RAWGet2(S));
  const int32_t n = RAWGet2(S);
  std::vector<uint16_t> curve;
  try {
    curve.resize(size_t(std::max(n, 1)));
  } catch (const std::bad_alloc&) {
    RAWOutOfMemory("nikon_compressed_load_raw");
  }
  if (n == 0) {
    RAWSetAbort(S);  // no curve to map the differences through
    return;
  }
  for (int32_t i = 0; i < n; ++i) curve[size_t(i)] = RAWGet2(S);
  // Reading the curve moved the stream, so it has to return to the pixel data before the bit
  // reader is restarted.
  RAWSeek(S, S.DataOffset);
  S.ZeroAfterFF = false;
  RAWGetBits(S, -1);
  const int32_t rows = RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows) || RAWBitsExhausted(S)) break;
    int32_t hpred[2] = {0, 0};
    for (int32_t col = 0; col < S.RawWidth; ++col) {
      const int32_t diff = RAWHuffDiff(S, RAWHuffDecode(S, 0));
      if (col < 2) {
        // Each position of the 2 x 2 filter pattern has its own vertical predictor, so a row
        // continues from two rows above: row 3, column 1 uses vpred[3], last changed in row 1.
        // Later columns build on the value two to the left.
        int32_t& v = vpred[2 * (row & 1) + (col & 1)];
        v += diff;
        hpred[col] = v;
      } else {
        hpred[col & 1] += diff;
      }
      // Damaged differences can carry the predictor outside the curve; the index is clamped while
      // the predictor keeps its value.
      const int32_t i = std::clamp(hpred[col & 1], 0, n - 1);
      RAWStore(S, row - S.TopMargin, col - S.LeftMargin, uint32_t(curve[size_t(i)]) << 2);
    }
  }
}

void nikon_bits12_load_raw(TIERAWState& S) {
  S.ZeroAfterFF = false;
  RAWGetBits(S, -1);
  // The height test keeps S.Height / 2 below from being a zero divisor.
  const bool interlaced = S.Model[0] == 'E' && S.Height >= 2;
  const bool secondFieldApart = interlaced && std::atoi(S.Model + 1) < 5000;
  const int32_t rows = interlaced ? S.Height : RAWLoaderRows(S);
  for (int32_t row = 0; row < rows; ++row) {
    if (!RAWLoadProgress(S, row, rows)) break;
    int32_t irow = row;
    if (interlaced) {
      // Even rows come first, then odd ones: with a height of 6, rows 0 to 5 of the data go to 0,
      // 2, 4, 1, 3, 5.
      irow = row / (S.Height / 2) + (row * 2) % S.Height;
      // Row 1 opens the second field, which for model numbers below 5000 starts at the middle of
      // the file. The bit reader is restarted so that no bits from before the seek are used.
      if (irow == 1 && secondFieldApart) {
        RAWSeek(S, S.FileSize / 2);
        RAWGetBits(S, -1);
      }
    }
    for (int32_t col = 0; col < S.RawWidth; ++col) {
      const uint32_t v = RAWGetBits(S, 12);
      RAWStore(S, irow - S.TopMargin, col - S.LeftMargin, v << 2);
      // Ten 12-bit values and this skipped byte make up 16 bytes.
      if (S.TiffCompression == 34713 && col % 10 == 9) RAWGetBits(S, 8);
    }
  }
}

void pack12_swapped_load_raw(TIERAWState& S) {
  if (S.Width <= 0) return;
  const int32_t groups = (S.Width + 7) / 8;
  std::vector<uint8_t> data(size_t(groups) * 12);
  std::vector<uint16_t> pixel(size_t(groups) * 8);
  const int32_t evens = (S.Height + 1) / 2;
  for (int32_t irow = 0; irow < S.Height; ++irow) {
    if (!RAWLoadProgress(S, irow, S.Height)) break;
    // The second field follows the first after a gap whose size depends on the width.
    if (irow == evens) RAWSkip(S, S.Width == 1616 ? 8792 : 424);
    RAWRead(S, data.data(), int64_t(S.Width) * 3 / 2);
    for (int32_t g = 0; g < groups; ++g) {
      const uint8_t* b = data.data() + g * 12;
      uint16_t* w = pixel.data() + g * 8;
      // The bits run from the top down through 32-bit words stored low byte first, hence the order
      // b[3], b[2], b[1], b[0], b[7]. With 0x12, 0x34 and 0x56 in b[3], b[2] and b[1], the first
      // two values are 0x123 and 0x456.
      w[0] = uint16_t((b[2] >> 4 | b[3] << 4) & 0xFFF);
      w[1] = uint16_t((b[2] << 8 | b[1]) & 0xFFF);
      w[2] = uint16_t((b[7] >> 4 | b[0] << 4) & 0xFFF);
      w[3] = uint16_t((b[7] << 8 | b[6]) & 0xFFF);
      w[4] = uint16_t((b[4] >> 4 | b[5] << 4) & 0xFFF);
      w[5] = uint16_t((b[4] << 8 | b[11]) & 0xFFF);
      w[6] = uint16_t((b[9] >> 4 | b[10] << 4) & 0xFFF);
      w[7] = uint16_t((b[9] << 8 | b[8]) & 0xFFF);
    }
    const int32_t row = irow < evens ? irow * 2 : (irow - evens) * 2 + 1;
    for (int32_t col = 0; col < S.Width; ++col)
      RAWStore(S, row - S.TopMargin, col - S.LeftMargin, uint32_t(pixel[size_t(col)]) << 2);
  }
}

void bits10_gap_load_raw(TIERAWState& S) {
  RAWGetBits(S, -1);
  for (int32_t i = 0; i < S.Height; ++i) {
    if (!RAWLoadProgress(S, i, S.Height) || RAWInputExhausted(S)) break;
    // Doubling and wrapping visits the even rows and then the odd ones when the height is odd: 5
    // gives 0, 2, 4, 1, 3.
    const int32_t row = int32_t((int64_t(i) * 2) % S.Height);
    for (int32_t col = 0; col < S.Width; ++col) RAWStore(S, row, col, RAWGetBits(S, 10) << 4);
    // Each row is followed by 28 bytes without pixels. They are taken through the bit reader, not
    // by a seek, so that its buffered bits stay in step.
    for (int32_t k = 0; k < 28; ++k) RAWGetBits(S, 8);
  }
}

}  // namespace imaging
