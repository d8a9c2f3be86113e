// The pixels of a custom-drawn window: what its Paint draws and what the desktop shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// 0xFFRRGGBB for a class-library colour value (0x00BBGGRR, or a system colour when
// the top bit is set).
uint32_t ColorToPixel(int32_t Color);

// Top-down rows of 32-bit pixels 0xAARRGGBB (alpha ignored on screen).
class TWindowSurface {
public:
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Keeps the pixels that still fit; new pixels are 0xFF000000 | Fill.
  void SetSize(int32_t W, int32_t H, uint32_t Fill = 0xFFFFFF);
  uint32_t* Scanline(int32_t Y) { return FPixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth); }
  const uint32_t* Scanline(int32_t Y) const {
    return FPixels.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth);
  }
  uint32_t Pixel(int32_t X, int32_t Y) const;
  void SetPixel(int32_t X, int32_t Y, uint32_t V);
  void FillRect(int32_t L, int32_t T, int32_t R, int32_t B, uint32_t V);
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(FPixels.data()); }
  int32_t Stride() const { return FWidth * 4; }

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<uint32_t> FPixels;
};

}  // namespace platform
