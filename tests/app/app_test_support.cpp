/*
 * Reads picture and point fixtures and gives tests direct access to bitmap pixels. A fixture that
 * cannot be opened throws, which ends the test with the file's name. Pictures go through
 * MakeBitmap, which turns their red, green, blue order into the bitmap's blue, green, red, alpha
 * bytes.
 */
#include "app_test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/test_paths.h"

namespace app_test {

std::string AppFixture(const std::string& Name) { return testing_support::FixturePath("app/" + Name); }

void LoadPPM(const std::string& Name, platform::TBitmap& Bitmap) {
  std::ifstream In(AppFixture(Name), std::ios::binary);
  if (!In) throw std::runtime_error("missing fixture " + Name);
  std::string Magic;
  int32_t W = 0, H = 0, Max = 0;
  In >> Magic >> W >> H >> Max;
  // Takes the single whitespace byte that ends the header; skipping more could swallow pixel
  // bytes.
  In.get();
  if (Magic != "P6" || Max != 255 || W <= 0 || H <= 0) throw std::runtime_error("not a P6 PPM: " + Name);
  std::vector<uint8_t> Rgb(static_cast<size_t>(W) * H * 3);
  In.read(reinterpret_cast<char*>(Rgb.data()), static_cast<std::streamsize>(Rgb.size()));
  if (!In) throw std::runtime_error("short PPM: " + Name);
  MakeBitmap(Bitmap, W, H, [&](int32_t x, int32_t y) {
    const uint8_t* p = &Rgb[(static_cast<size_t>(y) * W + x) * 3];
    return std::array<uint8_t, 3>{p[0], p[1], p[2]};
  });
}

TPoints LoadPoints(const std::string& Name) {
  std::ifstream In(AppFixture(Name));
  if (!In) throw std::runtime_error("missing fixture " + Name);
  TPoints Pts;
  In >> Pts.Columns >> Pts.Rows >> Pts.Step;
  app::TDbl3D P;
  while (In >> P.x >> P.y >> P.z) Pts.P.push_back(P);
  return Pts;
}

TPx PixelAt(platform::TBitmap& Bitmap, int32_t x, int32_t y) {
  // Four bytes per pixel: the bitmap must be 32-bit, and x is not checked against the width.
  const uint8_t* p = Bitmap.ScanLine(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

void FillBitmap(platform::TBitmap& Bitmap, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    for (int32_t x = 0; x < Bitmap.Width(); ++x) p[x * 4] = b, p[x * 4 + 1] = g, p[x * 4 + 2] = r, p[x * 4 + 3] = a;
  }
}

}  // namespace app_test
