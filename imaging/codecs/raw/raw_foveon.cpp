// The three-layer sensor's loader: every position carries three colours, each coded as a
// difference through a Huffman tree whose codes the file lists.
#include <algorithm>
#include <vector>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// A code holds its length in the top 5 bits and the code in the low 27.
int32_t BuildFoveonNode(TIERAWState& S, const std::vector<uint32_t>& Codes, uint32_t Code) {
  const int32_t node = RAWNewNode(S);
  if (Code) {
    const auto it = std::find(Codes.begin(), Codes.end(), Code);
    if (it != Codes.end()) {
      S.Nodes[node].Leaf = int32_t(it - Codes.begin());
      return node;
    }
  }
  if ((Code >> 27) > 26) return node;
  const uint32_t child = (((Code >> 27) + 1) << 27) | ((Code & 0x3FFFFFF) << 1);
  const int32_t zero = BuildFoveonNode(S, Codes, child);
  const int32_t one = BuildFoveonNode(S, Codes, child + 1);
  S.Nodes[node].Branch[0] = zero;
  S.Nodes[node].Branch[1] = one;
  return node;
}

}  // namespace

void foveon_huffman_load_raw(TIERAWState& S) {
  S.Order = 0x4949;
  RAWSeek(S, 260);
  int16_t diff[1024];
  std::vector<uint32_t> codes(1024);
  for (int16_t& d : diff) d = int16_t(RAWGet2(S));
  for (uint32_t& c : codes) c = RAWGet4(S);
  RAWClearNodes(S);
  BuildFoveonNode(S, codes, 0);
  // The coded rows follow the code table.
  uint32_t word = 0;
  int32_t bit = -1;  // no row read yet
  for (int32_t row = 0; row < S.RawHeight; ++row) {
    if (!RAWLoadProgress(S, row, S.RawHeight) || RAWInputExhausted(S)) break;
    // Rows start on a fresh word; a row that used up its last word exactly is followed by a
    // spare one.
    if (bit == 0) RAWGet4(S);
    bit = 0;
    int16_t pred[3] = {0, 0, 0};
    for (int32_t col = 0; col < S.RawWidth; ++col) {
      for (int32_t c = 0; c < 3; ++c) {
        int32_t n = 0;
        while (S.Nodes[n].Branch[0] >= 0) {
          if (bit == 0) {
            uint8_t b[4];
            RAWRead(S, b, 4);
            word = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
          }
          bit = (bit - 1) & 31;
          n = S.Nodes[n].Branch[(word >> bit) & 1];
        }
        pred[c] = int16_t(pred[c] + diff[S.Nodes[n].Leaf & 1023]);
        if (pred[c] > 0) RAWStoreChannel(S, row - S.TopMargin, col - S.LeftMargin, c, uint32_t(pred[c]));
      }
    }
  }
}

}  // namespace imaging
