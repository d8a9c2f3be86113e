// TColor32: 0xAARRGGBB, stored in memory as blue, green, red, alpha; not premultiplied.
// It is the toolkit's own colour and never the imaging library's TColor.
#pragma once

#include <cstdint>
#include <vector>

namespace toolkit {

using TColor32 = uint32_t;
using TArrayOfColor32 = std::vector<TColor32>;

constexpr uint32_t AlphaOf(TColor32 C) { return C >> 24; }
constexpr uint32_t RedOf(TColor32 C) { return (C >> 16) & 0xFF; }
constexpr uint32_t GreenOf(TColor32 C) { return (C >> 8) & 0xFF; }
constexpr uint32_t BlueOf(TColor32 C) { return C & 0xFF; }
constexpr TColor32 Color32(uint32_t R, uint32_t G, uint32_t B, uint32_t A = 0xFF) {
  return (A << 24) | (R << 16) | (G << 8) | B;
}

}  // namespace toolkit
