// A small picture with alpha for the writers' tests, in any pixel format, and a progress
// record with an abort flag of its own for one writer call.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

namespace codec_test {

struct TWriteRec {
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Rec;
  TWriteRec() { Rec.Aborting = &Aborting; }
};

// 5 x 3 pixels, white where x + y is odd and black elsewhere, each with its own alpha
// (x * 60 + y); null when the picture cannot be brought to Format.
inline std::unique_ptr<imaging::TIEBitmap> AlphaSample(imaging::TIEPixelFormat Format) {
  auto b = std::make_unique<imaging::TIEBitmap>(5, 3, imaging::ie24RGB);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      b->SetPixel24(x, y, imaging::TRGB{v, v, v});
      b->SetAlphaValue(x, y, uint8_t(x * 60 + y));
    }
  if (!b->SetPixelFormat(Format) || !b->HasAlphaChannel()) return nullptr;
  return b;
}

// Pixels of a picture read back whose alpha or level differ from AlphaSample's; -1 when it
// has no alpha or another size.
inline int32_t AlphaSampleDiff(imaging::TIEBitmap& Back) {
  if (!Back.HasAlphaChannel() || Back.Width() != 5 || Back.Height() != 3) return -1;
  int32_t n = 0;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      uint8_t px[3];
      PixelRGB(Back, x, y, px);
      n += Back.GetAlphaValue(x, y) != x * 60 + y || px[1] != ((x + y) % 2 ? 255 : 0);
    }
  return n;
}

}  // namespace codec_test
