// Helpers of the baker's tests: fixtures read without the imaging library's file I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/face_model.h"
#include "app/progress_pump.h"
#include "platform/graphics/bitmap.h"

namespace app_test {

// A binary PPM (P6, maxval 255) of tests/fixtures/app as a 32-bit bitmap (alpha 255).
void LoadPPM(const std::string& Name, platform::TBitmap& Bitmap);
// A 32-bit bitmap of the given size filled by Pixel(x, y) -> {r, g, b}.
template <class Fn>
void MakeBitmap(platform::TBitmap& Bitmap, int32_t W, int32_t H, Fn Pixel) {
  Bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
  Bitmap.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < W; ++x) {
      const auto c = Pixel(x, y);
      p[x * 4] = c[2], p[x * 4 + 1] = c[1], p[x * 4 + 2] = c[0], p[x * 4 + 3] = 255;
    }
  }
}

// The control grid the fixture script decoded itself.
struct TPoints {
  int32_t Columns = 0, Rows = 0, Step = 0;
  std::vector<app::TDbl3D> P;  // row-major: (Columns + 1) * r + c
  const app::TDbl3D& At(int32_t c, int32_t r) const { return P[static_cast<size_t>(r) * (Columns + 1) + c]; }
};
TPoints LoadPoints(const std::string& Name);

std::string AppFixture(const std::string& Name);

// Counts what the long operations ask of the window, every call passed on.
class TCountingPump : public app::TProgressPump {
public:
  TCountingPump() { PumpInterval = 0; }
  int32_t Pumps = 0;
  int32_t MaxCalls = 0;
  std::vector<int32_t> Maxima;

protected:
  void DoSetMax(int32_t V) override {
    ++MaxCalls;
    Maxima.push_back(V);
  }
  void DoProcessMessages() override { ++Pumps; }
};

// Pixel (x, y) of a 32-bit bitmap as {b, g, r, a}.
struct TPx {
  uint8_t b, g, r, a;
};
TPx PixelAt(platform::TBitmap& Bitmap, int32_t x, int32_t y);
void FillBitmap(platform::TBitmap& Bitmap, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

}  // namespace app_test
