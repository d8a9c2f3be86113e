// GIF files the I/O tests build in memory. Header only: only the tests include it.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/codecs/gif/gif_lzw.h"
#include "platform/rtl/stream.h"

namespace giftest {

// A 16 x 16 screen of Frames frames, as an animation has: frame i is a 4 x 4 square of colour
// i % 3 (red, green, blue) at ((i % 4) * 4, (i / 4 % 4) * 4), disposed to the background every
// third frame (from frame 0).
inline std::vector<uint8_t> ManySquares(int32_t Frames) {
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x81, 0, 0,
                               0,   0,   0,   255, 0,   0,   0, 255, 0, 0,  0,    255};
  for (int32_t i = 0; i < Frames; ++i) {
    file.insert(file.end(), {0x21, 0xF9, 4, uint8_t(i % 3 == 0 ? 8 : 4), 1, 0, 0, 0});
    file.insert(file.end(), {0x2C, uint8_t((i % 4) * 4), 0, uint8_t((i / 4 % 4) * 4), 0, 4, 0, 4, 0, 0});
    const std::vector<uint8_t> px(16, uint8_t(i % 3));
    platform::TMemoryStream m;
    imaging::GIFLZWCompress(m, 4, 4, false, px.data(), 2);
    file.insert(file.end(), m.Memory(), m.Memory() + m.Size());
  }
  file.push_back(0x3B);
  return file;
}

}  // namespace giftest
