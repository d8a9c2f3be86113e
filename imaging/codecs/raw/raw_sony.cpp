// The DSC-F828 loader: its rows are XORed with a keystream from a lagged-Fibonacci generator
// seeded by a key hidden in the file.
#include <algorithm>
#include <vector>

#include "imaging/codecs/raw/raw_loaders.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {

void StartKeystream(TIERAWState& S, uint32_t Key) {
  uint32_t* w = S.SonyPad;
  for (int32_t i = 0; i < 4; ++i) w[i] = Key = Key * 48828125u + 1;
  w[3] = w[3] << 1 | (w[0] ^ w[2]) >> 31;
  for (int32_t i = 4; i < 127; ++i) w[i] = (w[i - 4] ^ w[i - 2]) << 1 | (w[i - 3] ^ w[i - 1]) >> 31;
  S.SonyPadIndex = 127;
}

// XORs Words 32-bit words of Data; the keystream words lie in memory most significant byte
// first, so each data byte meets the matching byte of that order.
void Descramble(TIERAWState& S, uint8_t* Data, int32_t Words) {
  uint32_t* w = S.SonyPad;
  for (int32_t i = 0; i < Words; ++i, Data += 4) {
    uint32_t& p = S.SonyPadIndex;
    const uint32_t k = w[p & 127] = w[(p + 1) & 127] ^ w[(p + 65) & 127];
    ++p;
    Data[0] ^= uint8_t(k >> 24);
    Data[1] ^= uint8_t(k >> 16);
    Data[2] ^= uint8_t(k >> 8);
    Data[3] ^= uint8_t(k);
  }
}

}  // namespace

void sony_f828_load_raw(TIERAWState& S) {
  S.Order = 0x4D4D;
  RAWSeek(S, 200896);
  const int32_t b = RAWGetByte(S);
  RAWSeek(S, 200896 + 4 * int64_t(b) - 1);
  uint32_t key = RAWGet4(S);
  uint8_t head[40];
  RAWSeek(S, 164600);
  RAWRead(S, head, 40);
  StartKeystream(S, key);
  Descramble(S, head, 10);
  key = uint32_t(head[22]) | uint32_t(head[23]) << 8 | uint32_t(head[24]) << 16 | uint32_t(head[25]) << 24;
  if (S.RawWidth < 2) return;
  std::vector<uint8_t> data(size_t(S.RawWidth) * 2);
  RAWSeek(S, 862144);
  StartKeystream(S, key);
  int64_t blackSum = 0;
  for (int32_t row = 0; row < S.Height; ++row) {
    if (!RAWLoadProgress(S, row, S.Height) || RAWInputExhausted(S)) break;
    RAWRead(S, data.data(), int64_t(S.RawWidth) * 2);
    Descramble(S, data.data(), S.RawWidth / 2);
    for (int32_t col = 0; col < 3343 && col < S.RawWidth; ++col) {
      const uint32_t v = platform::GetBE16(data.data() + 2 * col);
      const int32_t icol = col - S.LeftMargin;
      if (icol >= 0 && icol < S.Width)
        RAWStore(S, row, icol, v);
      else
        blackSum += v;
    }
  }
  S.Black = RAWBlackFromSum(blackSum, 1, int64_t(3343 - S.Width) * S.Height);
}

}  // namespace imaging
