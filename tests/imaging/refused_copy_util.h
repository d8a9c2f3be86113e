// Helpers of the tests that refuse the images an operation makes: what an image holds (to tell
// "unchanged" from "changed"), and the walk that refuses each image allocation of a call in turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/ie_test_util.h"

namespace imaging_test {

using namespace imaging;

// Everything a caller sees of an image: size, format, the pixel bytes of every row (padding
// left out), the palette of ie8p, and the alpha channel's bytes as they are read.
struct TImageState {
  int32_t Width = 0, Height = 0;
  TIEPixelFormat Format = ieNull;
  bool Empty = true;
  std::vector<uint8_t> Pixels;
  std::vector<uint8_t> Palette;
  bool HasAlpha = false;
  std::vector<uint8_t> Alpha;
  bool operator==(const TImageState&) const = default;
};

inline TImageState StateOf(TIEBitmap& B) {
  TImageState s;
  s.Width = B.Width();
  s.Height = B.Height();
  s.Format = B.PixelFormat();
  s.Empty = B.IsEmpty();
  if (!s.Empty && s.Format != ieNull) {
    const int32_t n = IEBitmapRowLen(s.Width, IEPixelFormatBits[s.Format], 8);
    const int32_t spare = s.Format == ie1g ? (8 - s.Width % 8) % 8 : 0;
    for (int32_t y = 0; y < s.Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
      s.Pixels.insert(s.Pixels.end(), row, row + n);
      if (spare) s.Pixels.back() &= uint8_t(0xFF << spare);  // padding bits are no pixels
    }
    B.FlushMappedRows();
    if (s.Format == ie8p)
      for (int32_t i = 0; i < B.PaletteLength(); ++i) {
        const TRGB c = B.GetPaletteColor(i);
        s.Palette.insert(s.Palette.end(), {c.b, c.g, c.r});
      }
  }
  s.HasAlpha = B.HasAlphaChannel();
  if (s.HasAlpha && !s.Empty)
    for (int32_t y = 0; y < s.Height; ++y)
      for (int32_t x = 0; x < s.Width; ++x) s.Alpha.push_back(B.GetAlphaValue(x, y));
  return s;
}

inline std::string Describe(const TImageState& S) {
  return std::to_string(S.Width) + " x " + std::to_string(S.Height) + " format " + std::to_string(int(S.Format)) +
         (S.Empty ? " without pixels" : "") + (S.HasAlpha ? " with alpha" : "");
}

// A W x H picture of Format with a pattern in every byte, a palette for ie8p, floats of 0 .. 1
// for ie32f and, with Alpha, an alpha channel of levels.
inline std::unique_ptr<TIEBitmap> RefusalPicture(Storage S, TIEPixelFormat Format, bool Alpha, int32_t W = 9,
                                                 int32_t H = 5) {
  auto b = NewImage(S, W, H, Format);
  EXPECT_FALSE(b->IsEmpty());
  FillPattern(*b, int32_t(Format));
  if (Format == ie8p)
    for (int32_t i = 0; i < 256; ++i) b->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  if (Format == ie32f)
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const float f = float((x + W * y) % 11) / 10;
        std::vector<uint8_t> v(4);
        std::memcpy(v.data(), &f, 4);
        SetBytes(*b, x, y, v);
      }
  if (Alpha)
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) b->SetAlphaValue(x, y, uint8_t(x * 29 + y * 3));
  return b;
}

// Refuses the Nth image allocation for the length of the scope.
class TRefusedAllocation {
public:
  explicit TRefusedAllocation(int64_t N) : FN(N) { IEFailImageAllocation(N); }
  ~TRefusedAllocation() { IEFailImageAllocation(0); }
  TRefusedAllocation(const TRefusedAllocation&) = delete;
  TRefusedAllocation& operator=(const TRefusedAllocation&) = delete;
  // The refusal happened: the call asked for N images or more.
  bool Hit() const { return IEImageAllocationsAsked() >= FN; }

private:
  int64_t FN;
};

// How a call ended when one of its images was refused.
struct TRefusedRun {
  bool Hit = false;     // the refused allocation was asked for
  bool Raised = false;  // EOutOfMemory came out of the call
};

// Runs Call with the Nth image allocation refused; EOutOfMemory is caught and told.
inline TRefusedRun RunRefusing(int64_t N, const std::function<void()>& Call) {
  TRefusedRun r;
  TRefusedAllocation refuse(N);
  try {
    Call();
  } catch (const platform::EOutOfMemory&) {
    r.Raised = true;
  }
  r.Hit = refuse.Hit();
  return r;
}

// Calls Run(N) for N = 1, 2, ... until a run asks for fewer than N images: every image the call
// makes is refused once. Run returns what RunRefusing told. A bound keeps a call that asks
// without end from looping.
inline void WalkRefusals(const std::function<TRefusedRun(int64_t)>& Run) {
  for (int64_t n = 1; n <= 64; ++n)
    if (!Run(n).Hit) return;
  ADD_FAILURE() << "a call asked for more than 64 images";
}

}  // namespace imaging_test
