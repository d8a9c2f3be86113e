// Pictures of every pixel format for the round trips of the TIFF and HD Photo writers (the unit
// tests and the outside tools' check of the same files), how a loaded picture is compared with
// its source, and the loads of files cut short. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace roundtrip_pictures {

using namespace imaging;

struct TPictureCase {
  const char* Name;
  TIEPixelFormat Format;
  bool Alpha;
};

inline std::vector<TPictureCase> PictureCases() {
  return {{"ie1g", ie1g, false},        {"ie8p", ie8p, false},       {"ie8g", ie8g, false},
          {"ie16g", ie16g, false},      {"ie24RGB", ie24RGB, false}, {"ie24RGB with alpha", ie24RGB, true},
          {"ieCMYK", ieCMYK, false},    {"ieRGB48", ieRGB48, false}, {"ie32f", ie32f, false},
          {"ieCIELab", ieCIELab, false}, {"ie32RGB", ie32RGB, false}};
}

// The codings the TIFF writer offers.
struct TCoding {
  int32_t Code;  // TIOParamsVals::TIFFCompression
  const char* Name;
  bool Lossy;
};
inline const std::vector<TCoding>& TIFFCodings() {
  static const std::vector<TCoding> codings = {
      {0, "none", false},     {1, "CCITT 1D", false}, {2, "G3 1D", false}, {3, "G3 2D", false},
      {4, "G4", false},       {5, "LZW", false},      {6, "old JPEG", true}, {7, "JPEG", true},
      {8, "PackBits", false}, {9, "deflate", false}};
  return codings;
}

constexpr int32_t kWidth = 37, kHeight = 23;

// Smooth ramps, so that a JPEG's error stays small, with every byte value of a channel met.
inline uint8_t Ramp(int32_t X, int32_t Y, int32_t Channel) {
  return uint8_t((X * 6 + Y * 4 + Channel * 70) % 256);
}

// Another Seed makes another picture of the same kind.
inline std::unique_ptr<TIEBitmap> MakePicture(const TPictureCase& C, int32_t Seed = 0) {
  auto b = std::make_unique<TIEBitmap>(kWidth, kHeight, C.Format);
  if (C.Format == ie8p)
    for (int32_t i = 0; i < 256; ++i) b->SetPaletteColor(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  for (int32_t y = 0; y < kHeight; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t X = x + Seed * 5;  // where the pattern is taken from
      switch (C.Format) {
        case ie1g:
          if ((X / 3 + y / 2) % 2)
            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
          else
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
          break;
        case ie8p: case ie8g: row[x] = Ramp(X, y, 0); break;
        case ie16g: reinterpret_cast<uint16_t*>(row)[x] = uint16_t(Ramp(X, y, 0) * 257 + x); break;
        case ie32f: reinterpret_cast<float*>(row)[x] = float(Ramp(X, y, 0)) / 255.0f; break;
        case ieRGB48:
          for (int32_t c = 0; c < 3; ++c) reinterpret_cast<uint16_t*>(row)[3 * x + c] = uint16_t(Ramp(X, y, c) * 257 + y);
          break;
        case ieCMYK: case ie32RGB:
          for (int32_t c = 0; c < 4; ++c) row[4 * x + c] = Ramp(X, y, c);
          break;
        case ieCIELab:
          row[3 * x] = Ramp(X, y, 0);
          row[3 * x + 1] = uint8_t(int8_t((x - 18) * 2));
          row[3 * x + 2] = uint8_t(int8_t((y - 11) * 3));
          break;
        default:
          for (int32_t c = 0; c < 3; ++c) row[3 * x + c] = Ramp(X, y, c);
          break;
      }
    }
  }
  if (C.Alpha) {
    TIEBitmap* a = b->GetAlphaChannel();
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t((x * 7 + y) % 256);
    a->SyncFull();
  }
  return b;
}

// The samples a load of that format reports, which a save of the picture writes.
inline void DescribeFormat(TIOParamsVals& P, TIEPixelFormat F) {
  switch (F) {
    case ie1g: P.BitsPerSample = 1, P.SamplesPerPixel = 1, P.TIFFPhotometric = 1; break;
    case ie8p: P.BitsPerSample = 8, P.SamplesPerPixel = 1, P.TIFFPhotometric = 3; break;
    case ie8g: P.BitsPerSample = 8, P.SamplesPerPixel = 1, P.TIFFPhotometric = 1; break;
    case ie16g: P.BitsPerSample = 16, P.SamplesPerPixel = 1, P.TIFFPhotometric = 1; break;
    case ieCMYK: P.BitsPerSample = 8, P.SamplesPerPixel = 4, P.TIFFPhotometric = 5; break;
    case ieRGB48: P.BitsPerSample = 16, P.SamplesPerPixel = 3, P.TIFFPhotometric = 2; break;
    default: P.BitsPerSample = 8, P.SamplesPerPixel = 3, P.TIFFPhotometric = 2; break;
  }
}

// Whether a JPEG coding asked of the TIFF writer is used: bilevel, grey and palette pictures
// are written without it.
inline bool TIFFTakesJPEG(TIEPixelFormat F) { return F != ie1g && F != ie8p && F != ie8g && F != ie16g; }

// The format a picture comes back in from a TIFF page (read with native formats): its own where
// a TIFF page holds it, else 24-bit RGB; JPEG pages are 24-bit RGB.
inline TIEPixelFormat TIFFWrittenFormat(TIEPixelFormat F, bool JPEG) {
  if (JPEG && TIFFTakesJPEG(F)) return ie24RGB;
  switch (F) {
    case ie1g: case ie8p: case ie8g: case ie16g: case ieCMYK: case ieRGB48: return F;
    default: return ie24RGB;
  }
}

// The source in the format it comes back in.
inline std::unique_ptr<TIEBitmap> Expected(TIEBitmap& Source, TIEPixelFormat F) {
  auto e = std::make_unique<TIEBitmap>();
  EXPECT_TRUE(e->Assign(&Source));
  if (e->PixelFormat() != F) {
    EXPECT_TRUE(e->ConvertToPixelFormat(F));
  }
  return e;
}

// Pixels (palette pictures by colour), and the alpha channel where the source has one and the
// format keeps it: equal, or within Tolerance of a mean channel error for lossy codings.
inline void ExpectSamePicture(TIEBitmap& Source, TIEBitmap& Got, TIEPixelFormat Format, int32_t Tolerance,
                              bool KeepsAlpha = true) {
  ASSERT_EQ(Got.PixelFormat(), Format);
  ASSERT_EQ(Got.Width(), Source.Width());
  ASSERT_EQ(Got.Height(), Source.Height());
  const std::unique_ptr<TIEBitmap> want = Expected(Source, Format);
  if (Tolerance > 0) {
    const std::unique_ptr<TIEBitmap> a24 = Expected(*want, ie24RGB), b24 = Expected(Got, ie24RGB);
    int64_t sum = 0;
    for (int32_t y = 0; y < Got.Height(); ++y)
      for (int32_t x = 0; x < Got.Width(); ++x) {
        const TRGB a = a24->GetPixel24(x, y), b = b24->GetPixel24(x, y);
        sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      }
    EXPECT_LE(sum / (int64_t(Got.Width()) * Got.Height() * 3), Tolerance);
    return;
  }
  for (int32_t y = 0; y < Got.Height(); ++y) {
    if (Format == ie8p) {
      for (int32_t x = 0; x < Got.Width(); ++x) {
        const TRGB a = want->GetPaletteColor(static_cast<const uint8_t*>(want->ScanLine(y))[x]);
        const TRGB b = Got.GetPaletteColor(static_cast<const uint8_t*>(Got.ScanLine(y))[x]);
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "pixel " << x << "," << y;
      }
      continue;
    }
    const auto* a = static_cast<const uint8_t*>(want->ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(Got.ScanLine(y));
    const int64_t bytes = (int64_t(Got.Width()) * Got.BitCount() + 7) / 8;
    for (int64_t i = 0; i < bytes; ++i) {
      // The last byte of a bilevel row holds bits past the picture.
      const uint8_t mask = Format == ie1g && i == bytes - 1 && Got.Width() % 8 ? uint8_t(0xFF << (8 - Got.Width() % 8)) : 0xFF;
      ASSERT_EQ(a[i] & mask, b[i] & mask) << "row " << y << ", byte " << i;
    }
  }
  if (KeepsAlpha && Source.HasAlphaChannel() && !Source.GetAlphaChannel()->Full) {
    ASSERT_TRUE(Got.HasAlphaChannel());
    for (int32_t y = 0; y < Got.Height(); ++y)
      for (int32_t x = 0; x < Got.Width(); ++x)
        ASSERT_EQ(static_cast<uint8_t*>(Source.GetAlphaChannel()->ScanLine(y))[x],
                  static_cast<uint8_t*>(Got.GetAlphaChannel()->ScanLine(y))[x])
            << "alpha " << x << "," << y;
  }
}

// The stream holding Bytes, at its start.
inline void FillStream(platform::TMemoryStream& S, const std::vector<uint8_t>& Bytes) {
  S.Clear();
  S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  S.SetPosition(0);
}

// Whether a load by IO (Load calls it) was flagged or raised.
template <typename TLoad>
bool LoadFailsBy(TVoradIrIO& IO, TLoad Load) {
  try {
    Load();
  } catch (const platform::Exception&) {
    return true;
  }
  return IO.Aborting;
}
inline bool LoadFails(TVoradIrIO& IO, platform::TStream& S) {
  return LoadFailsBy(IO, [&] { IO.LoadFromStream(S); });
}

// A cut file is never reported whole: the Whole file loads unflagged, and Fails (whether a load
// of the stream by the component was flagged or raised) holds for it cut at each of Cuts and,
// unless Left is 0, for it cut to Left bytes by the progress handler at the first event of the
// load (as another program may cut a file being read).
using TLoadFails = std::function<bool(TVoradIrIO&, platform::TStream&)>;
inline void ExpectCutsFlagged(const std::vector<uint8_t>& Whole, const std::vector<size_t>& Cuts, size_t Left,
                              const TLoadFails& Fails = [](TVoradIrIO& IO, platform::TStream& S) {
                                return LoadFails(IO, S);
                              }) {
  platform::TMemoryStream s;
  TVoradIrIO all(nullptr);
  FillStream(s, Whole);
  ASSERT_FALSE(Fails(all, s)) << "whole";
  for (const size_t cut : Cuts) {
    TVoradIrIO io(nullptr);
    FillStream(s, std::vector<uint8_t>(Whole.begin(), Whole.begin() + int64_t(cut)));
    EXPECT_TRUE(Fails(io, s)) << "cut at " << cut << " of " << Whole.size();
  }
  if (Left == 0) return;
  TVoradIrIO io(nullptr);
  FillStream(s, Whole);
  bool cut = false;
  io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
    if (!cut) s.SetSize(int64_t(Left));
    cut = true;
  });
  EXPECT_TRUE(Fails(io, s)) << "cut while it loads";
  EXPECT_TRUE(cut) << "no event came";
}

}  // namespace roundtrip_pictures
