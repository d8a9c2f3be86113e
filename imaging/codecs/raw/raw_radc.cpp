// The radial-predictor decoder of the DC40 and DC50: each 4-row band carries three colour
// planes at half resolution, coded right to left as Huffman tokens against a predictor from
// the row above, rescaled from band to band by 6-bit multipliers.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/raw/raw_huffman.h"
#include "imaging/codecs/raw/raw_loaders.h"

namespace imaging {

namespace {

// The 18 token trees, one after another, as (code length, value) in code order.
constexpr int8_t RadcPairs[][2] = {
    // 0
    {1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {7, 8},
    // 1
    {1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 2}, {6, 7}, {7, 6}, {8, 5}, {8, 8},
    // 2
    {2, 1}, {2, 3}, {3, 0}, {3, 2}, {3, 4}, {4, 6}, {5, 5}, {6, 7}, {6, 8},
    // 3
    {2, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 6}, {6, 7}, {7, 5}, {7, 8},
    // 4
    {2, 1}, {2, 4}, {3, 0}, {3, 2}, {3, 3}, {4, 7}, {5, 5}, {6, 6}, {6, 8},
    // 5
    {2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6}, {4, 7}, {5, 0}, {5, 8},
    // 6
    {2, 3}, {2, 6}, {3, 0}, {3, 1}, {4, 4}, {4, 5}, {4, 7}, {5, 2}, {5, 8},
    // 7
    {2, 4}, {2, 7}, {3, 3}, {3, 6}, {4, 1}, {4, 2}, {4, 5}, {5, 0}, {5, 8},
    // 8
    {2, 6}, {3, 1}, {3, 3}, {3, 5}, {3, 7}, {3, 8}, {4, 0}, {5, 2}, {5, 4},
    // 9
    {2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 6}, {5, 7}, {4, 8},
    // 10
    {1, 0}, {2, 2}, {2, -2},
    // 11
    {1, -3}, {1, 3},
    // 12
    {2, -17}, {2, -5}, {2, 5}, {2, 17},
    // 13
    {2, -7}, {2, 2}, {2, 9}, {2, 18},
    // 14
    {2, -18}, {2, -9}, {2, -2}, {2, 7},
    // 15
    {2, -28}, {2, 28}, {3, -49}, {3, -9}, {3, 9}, {4, 49}, {5, -79}, {5, 79},
    // 16
    {2, -1}, {2, 13}, {2, 26}, {3, 39}, {4, -16}, {5, 55}, {6, -37}, {6, 76},
    // 17
    {2, -26}, {2, -13}, {2, 1}, {3, -39}, {4, 16}, {5, -55}, {6, -76}, {6, 37},
};
constexpr int32_t RadcPairCount = int32_t(sizeof(RadcPairs) / sizeof(RadcPairs[0]));

// Consumes pairs from Pos until one tree is complete: a pair longer than the current depth splits
// the node, otherwise it becomes the leaf. Tree 10, with lengths 1, 2, 2, gives code 0 the value
// 0, code 10 the value 2 and code 11 the value -2. No end mark is needed, but the lengths of a
// tree must form a complete code, or the following trees shift.
int32_t BuildRadcNode(TIERAWState& S, int32_t& Pos, int32_t Depth) {
  const int32_t node = RAWNewNode(S);
  if (Pos >= RadcPairCount) return node;
  if (RadcPairs[Pos][0] > Depth) {
    const int32_t zero = BuildRadcNode(S, Pos, Depth + 1);
    const int32_t one = BuildRadcNode(S, Pos, Depth + 1);
    S.Nodes[node].Branch[0] = zero;
    S.Nodes[node].Branch[1] = one;
  } else {
    S.Nodes[node].Leaf = RadcPairs[Pos++][1];
  }
  return node;
}

int32_t RadcToken(TIERAWState& S, int32_t Tree) {
  if (!S.RadcBuilt) {
    int32_t pos = 0;
    // pos runs on across the roots, so each tree starts at the pair where the one before it ended.
    for (int32_t& root : S.RadcRoots) root = BuildRadcNode(S, pos, 0);
    S.RadcBuilt = true;
  }
  // Tree 18 stands for plain bits instead of a Huffman code. Both forms return the middle of a
  // quantizing step: 5 bits reach 31 * 8 + 4 = 252, and 6 bits reach 63 * 4 + 2 = 254.
  if (Tree == 18) {
    if (S.Model[2] == '4') return int32_t(RAWGetBits(S, 5)) * 8 + 4;
    return int32_t(RAWGetBits(S, 6)) * 4 + 2;
  }
  return RAWHuffDecode(S, S.RadcRoots[Tree]);
}

constexpr int32_t RadcRow = 386;

// Sensor value at (row, col) of the visible image, as RAWStore placed it.
uint16_t* StoredAt(TIERAWState& S, int32_t Row, int32_t Col) {
  // The unsigned casts turn negative coordinates into huge ones, so one comparison checks both
  // ends.
  if (uint32_t(Row) >= uint32_t(S.Height) || uint32_t(Col) >= uint32_t(S.Width)) return nullptr;
  const int32_t r = Row >> S.Shrink, c = Col >> S.Shrink;
  if (r >= S.IHeight || c >= S.IWidth) return nullptr;
  return &S.Image[int64_t(r) * S.IWidth + c][RAWFC(S, Row, Col)];
}

}  // namespace

void radc_load_raw(TIERAWState& S) {
  // The coding covers half a row of at most 384 cells per colour.
  if (S.Width <= 0 || S.Width / 2 + 1 >= RadcRow) {
    RAWSetAbort(S);
    return;
  }
  RAWClearNodes(S);
  RAWGetBits(S, -1);
  int16_t buf[3][3][RadcRow];
  for (auto& plane : buf)
    for (auto& r : plane)
      for (int16_t& e : r) e = 2048;
  int32_t last[3] = {16, 16, 16};
  const int32_t half = S.Width / 2;
  for (int32_t row = 0; row < S.Height; row += 4) {
    if (!RAWLoadProgress(S, row, S.Height)) break;
    int32_t mul[3];
    // The multipliers of all three planes precede the tokens of the band and must be read together
    // here.
    for (int32_t& m : mul) m = int32_t(RAWGetBits(S, 6));
    for (int32_t c = 0; c < 3; ++c) {
      // The ratio of the new multiplier to the last one, with 12 fraction bits, brings the kept
      // cells to the scale of this band. Going from 16 to 32 gives 256 * 32 = 8192, which turns a
      // cell of 2048 into 4096. The lower bound of 1 covers a previous multiplier of zero.
      int64_t val = ((0x1000000 / std::max(last[c], 1) + 0x7FF) >> 12) * mul[c];
      const int32_t s = val > 65564 ? 10 : 12;
      const int64_t round = (int64_t(1) << (s - 1)) - 1;
      val <<= 12 - s;
      for (auto& r : buf[c])
        for (int16_t& e : r) e = int16_t((e * val + round) >> s);
      last[c] = mul[c];
      // Plane 0 has a sample in every row and so needs two passes of two rows; the other planes
      // have one in every second row.
      for (int32_t pass = 0; pass < (c == 0 ? 2 : 1); ++pass) {
        // Seeds the cell right of the last column, which the first prediction of each row reads.
        // On output, mul * 128 becomes 2048, the neutral level.
        buf[c][1][half] = buf[c][2][half] = int16_t(mul[c] * 128);
        const auto predict = [&](int32_t y, int32_t x) -> int32_t {
          const int32_t above = buf[c][y - 1][x], right = buf[c][y][x + 1];
          if (c != 0) return (above + right) / 2;
          return (buf[c][y - 1][x + 1] + 2 * above + right) / 4;
        };
        int32_t col = half;
        int32_t tree = 1;
        // Each token names the tree for the next step. A nonzero one covers a block of two by two
        // cells, coded one by one: tree 8 as absolute levels, the others as differences from the
        // prediction.
        while (col > 0) {
          tree = RadcToken(S, tree);
          // With an odd half width the last pair of columns reaches column -1: its tokens are
          // read (the data codes them) but it has no entry.
          if (tree != 0) {
            col -= 2;
            for (int32_t y = 1; y < 3; ++y)
              for (int32_t x = col + 1; x >= col; --x) {
                const int32_t token = RadcToken(S, tree == 8 ? 18 : tree + 10);
                if (x >= 0) buf[c][y][x] = int16_t(tree == 8 ? token * mul[c] : token * 16 + predict(y, x));
              }
          } else {
            int32_t n;
            do {
              const int32_t token = RadcToken(S, 9);
              // A zero token starts a run of blocks filled from prediction alone. A count of 9
              // means eight blocks and another count to follow, so tokens 8 and 2 make 8 + 3 = 11
              // blocks. Near the left edge the count is forced to 1, which also ends the loop once
              // col has reached 0.
              n = col > 2 ? token + 1 : 1;
              for (int32_t step = 0; step < 8 && step < n && col > 0; ++step) {
                col -= 2;
                for (int32_t y = 1; y < 3; ++y)
                  for (int32_t x = col + 1; x >= std::max(col, 0); --x) buf[c][y][x] = int16_t(predict(y, x));
                // After every second block of a run, one correction is read and added to all four
                // of its cells.
                if (step & 1) {
                  const int32_t add = RadcToken(S, 10) * 16;
                  for (int32_t y = 1; y < 3; ++y)
                    for (int32_t x = col + 1; x >= std::max(col, 0); --x) buf[c][y][x] = int16_t(buf[c][y][x] + add);
                }
              }
            } while (n == 9);
          }
        }
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t x = 0; x < half; ++x) {
            // Dividing by the multiplier returns the cells to a scale common to all bands; a zero
            // multiplier gives zero.
            const int32_t v = mul[c] ? std::max(buf[c][y + 1][x] * 16 / mul[c], 0) : 0;
            if (c != 0)
              RAWStore(S, row + 2 * y + c - 1, 2 * x + 2 - c, uint32_t(std::min(v, 0xFFFF)));
            else
              RAWStore(S, row + 2 * pass + y, 2 * x + y, uint32_t(std::min(v, 0xFFFF)));
          }
        // The last row becomes the row above for the next pass or band. Plane 0 sits one column
        // further right in odd rows, so its cells move up by one index: cell x and x + 1 of the
        // row above are then the left and right diagonal neighbours that predict expects.
        if (c == 0)
          std::memmove(&buf[c][0][1], &buf[c][2][0], sizeof(int16_t) * (RadcRow - 1));
        else
          std::memcpy(buf[c][0], buf[c][2], sizeof(buf[c][0]));
      }
    }
    // The green-free positions were coded as offsets from their row neighbours' mean.
    for (int32_t y = row; y < row + 4 && y < S.Height; ++y)
      for (int32_t x = (y + 1) & 1; x < S.Width; x += 2) {
        uint16_t* v = StoredAt(S, y, x);
        if (!v) continue;
        const uint16_t* l = StoredAt(S, y, x - 1);
        const uint16_t* r = StoredAt(S, y, x + 1);
        // At the picture's edge the one existing neighbour stands in for both.
        if (!l) l = r;
        if (!r) r = l;
        // A stored 2048 means no offset: 2148 between neighbours 1000 and 1100 becomes 200 + 1050
        // = 1250. The neighbours are plane 0 positions, which this loop does not change, so the
        // order of the pixels does not matter.
        const int32_t sides = l && r ? (*l + *r) / 2 : 0;
        *v = uint16_t(std::clamp((int32_t(*v) - 2048) * 2 + sides, 0, 0xFFFF));
      }
  }
}

}  // namespace imaging
