// Bilinear interpolation of the colours a filter position lacks, from code lists built once
// per position of the 8 x 2 filter tile.
//
// Each inner pixel writes only the colours it lacks and reads only the colour each
// neighbour carries itself, which no pixel writes: the stage works in place and its row
// bands are independent.
#include <cstdint>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"

namespace imaging {

namespace {

// One colour a tile position lacks: the neighbours of that colour (offset of their value in
// the flat channel array, and the weight shift: 1 for the four orthogonal neighbours, 0 for
// the diagonal ones) and the reciprocal of their total weight.
struct TMissingColor {
  int32_t Color = 0;
  int32_t Count = 0;
  int64_t Offset[8] = {};
  uint32_t Shift[8] = {};
  uint64_t Reciprocal = 0;  // 0: no neighbour has this colour, the value is left alone
};

struct TTileCodes {
  int32_t Count = 0;
  TMissingColor Missing[3];
};

// Sums are below 2^21 (eight 16-bit values, four of them doubled) and totals at most 12, so
// (sum x ceil(2^32 / total)) >> 32 is exactly sum / total.
uint64_t ReciprocalOf(uint32_t Total) { return ((uint64_t(1) << 32) + Total - 1) / Total; }

void BuildCodes(const TIERAWState& S, TTileCodes (&Tiles)[16]) {
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 2; ++c) {
      TTileCodes& tile = Tiles[r * 2 + c];
      const int32_t own = RAWFC(S, r, c);
      uint32_t total[4] = {};
      for (int32_t y = -1; y <= 1; ++y)
        for (int32_t x = -1; x <= 1; ++x)
          if (y != 0 || x != 0) total[RAWFC(S, r + y, c + x)] += (y == 0 || x == 0) ? 2 : 1;
      for (int32_t m = 0; m < S.Colors && m < 4; ++m) {
        if (m == own) continue;
        TMissingColor& mc = tile.Missing[tile.Count++];
        mc.Color = m;
        mc.Reciprocal = total[m] ? ReciprocalOf(total[m]) : 0;
        for (int32_t y = -1; y <= 1; ++y)
          for (int32_t x = -1; x <= 1; ++x)
            if ((y != 0 || x != 0) && RAWFC(S, r + y, c + x) == m) {
              mc.Offset[mc.Count] = (int64_t(y) * S.Width + x) * 4 + m;
              mc.Shift[mc.Count++] = (y == 0 || x == 0) ? 1 : 0;
            }
      }
    }
}

inline void InterpolatePixel(uint16_t* Pix, const TTileCodes& Tile) {
  for (int32_t k = 0; k < Tile.Count; ++k) {
    const TMissingColor& mc = Tile.Missing[k];
    if (!mc.Reciprocal) continue;
    uint32_t sum = 0;
    for (int32_t n = 0; n < mc.Count; ++n) sum += uint32_t(Pix[mc.Offset[n]]) << mc.Shift[n];
    Pix[mc.Color] = uint16_t((uint64_t(sum) * mc.Reciprocal) >> 32);
  }
}

}  // namespace

void RAWInterpolate(TIERAWState& S) {
  S.Trim = S.Filters ? 1 : 0;
  if (!S.Filters || !S.Image || S.Height < 3 || S.Width < 3) return;
  TTileCodes tiles[16];
  BuildCodes(S, tiles);
  const int32_t bands = RAWBandCount(S.Bands, S.Height - 2, int64_t(S.Height) * S.Width);
  RAWRunBands(bands, 1, S.Height - 1, [&](int32_t, int32_t Row0, int32_t Row1) {
    for (int32_t row = Row0; row < Row1; ++row) {
      const TTileCodes* pair[2] = {&tiles[(row & 7) * 2], &tiles[(row & 7) * 2 + 1]};
      uint16_t* pix = &S.Image[0][0] + (int64_t(row) * S.Width + 1) * 4;
      for (int32_t col = 1; col < S.Width - 1; ++col, pix += 4) InterpolatePixel(pix, *pair[col & 1]);
    }
  });
}

}  // namespace imaging
