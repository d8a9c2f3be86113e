// Loaders of the diagonal sensor layouts: rows of the file run along the image's diagonals,
// and the developed picture is straightened afterwards (FujiRotate).
#include <vector>

#include "imaging/codecs/raw/raw_loaders.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

// Of the 2944 words in a file row the first 2880 are stored, stepping down and right in turn: row
// 0 fills (0, 2143), (1, 2143), (1, 2144). Each further file row starts one lower and one column
// to the left, so the last one starts at column 0.
void fuji_s2pro_load_raw(TIERAWState& S) {
  uint8_t data[2944 * 2];
  RAWSkip(S, 141376);
  for (int32_t i = 0; i < 2144; ++i) {
    if (!RAWLoadProgress(S, i, 2144)) break;
    RAWRead(S, data, sizeof(data));
    for (int32_t j = 0; j < 2880; ++j)
      RAWStore(S, (j + 1) / 2 + i, j / 2 - i + 2143, uint32_t(platform::GetBE16(data + 2 * j)) << 2);
  }
  S.FujiRotate = true;
}

// Each word lies one row up and one column right of the one before. Successive file rows start at
// (LastColumn, 0), (LastColumn, 1), (LastColumn + 1, 1), which interleaves the diagonals without
// gaps.
void fuji_diagonal_load_raw(TIERAWState& S, int32_t RowWords, int32_t LastColumn, int32_t Rows) {
  std::vector<uint8_t> data(size_t(RowWords) * 2);
  RAWSkip(S, 11824);
  for (int32_t i = 0; i < Rows; ++i) {
    if (!RAWLoadProgress(S, i, Rows)) break;
    RAWRead(S, data.data(), int64_t(RowWords) * 2);
    for (int32_t c = 0; c <= LastColumn && c < RowWords; ++c)
      RAWStore(S, LastColumn + i / 2 - c, c + (i + 1) / 2, uint32_t(platform::GetLE16(data.data() + 2 * c)) << 2);
  }
  S.FujiRotate = true;
}

void fuji_diagonal_load_raw_1472(TIERAWState& S) { fuji_diagonal_load_raw(S, 1472, 1423, 2152); }
void fuji_diagonal_load_raw_2048(TIERAWState& S) { fuji_diagonal_load_raw(S, 2048, 2047, 3080); }

// Uses the first 1440 words of each 2944-word row and stores them unshifted.
void fuji_dual_diagonal_load_raw(TIERAWState& S) {
  uint8_t data[2944 * 2];
  for (int32_t i = 0; i < 2168; ++i) {
    if (!RAWLoadProgress(S, i, 2168)) break;
    RAWRead(S, data, sizeof(data));
    for (int32_t j = 0; j < 1440; ++j)
      RAWStore(S, i / 2 - j + 1439, j + (i + 1) / 2, platform::GetLE16(data + 2 * j));
  }
  S.FujiRotate = true;
}

}  // namespace imaging
