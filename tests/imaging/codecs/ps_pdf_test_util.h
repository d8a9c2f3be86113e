// Helpers of the PostScript and PDF writer tests: test images, and Ghostscript rendering of
// our files back to pixels at one point per pixel.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace ps_pdf_test {

using namespace imaging;

// A memory stream whose positions start at Base: what a writer does past 2 GiB (or past what
// a PDF cross-reference holds) without writing that much.
class TFarStream : public platform::TStream {
public:
  explicit TFarStream(int64_t ABase) : Base(ABase) {}
  int64_t Read(void* Buffer, int64_t Count) override { return Inner.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return Inner.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    return Inner.Seek(Origin == platform::soBeginning ? Offset - Base : Offset, Origin) + Base;
  }
  int64_t Size() override { return Inner.Size() + Base; }
  const int64_t Base;
  platform::TMemoryStream Inner;
};

// Distinct colours that a run-length coder cannot swallow: runs, steps and noise.
inline void FillPattern(TIEBitmap& b, int32_t w, int32_t h) {
  EXPECT_TRUE(b.Allocate(w, h, ie24RGB));
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const bool run = x < w / 3;
      row[3 * x] = run ? 40 : uint8_t(seed >> 16);         // blue
      row[3 * x + 1] = uint8_t(x * 7 + y);                 // green
      row[3 * x + 2] = run ? uint8_t(200 - y) : uint8_t(x);  // red
    }
  }
}

// Smooth ramps, different per channel, for lossy pages.
inline void FillSmooth(TIEBitmap& b, int32_t w, int32_t h) {
  EXPECT_TRUE(b.Allocate(w, h, ie24RGB));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel24(x, y, TRGB{uint8_t(30 + 4 * y), uint8_t(120), uint8_t(220 - 5 * x)});
}

inline void FillBits(TIEBitmap& b, int32_t w, int32_t h) {
  EXPECT_TRUE(b.Allocate(w, h, ie1g));
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const bool white = ((x / 3 + y / 2) % 2 == 0) || x == y || x > w - 4;
      if (white) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
  }
}

struct TRendered {
  bool Ok = false;
  std::string Errors;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> RGB;  // top row first, R G B
};

inline std::string ReadFileText(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Renders the first page of File with Ghostscript at 72 dpi on a W x H point page.
inline TRendered RenderWithGhostscript(const std::string& File, const std::string& Dir, int32_t W, int32_t H,
                                       bool FixedMedia) {
  TRendered r;
  const std::string out = Dir + "/page.ppm";
  const std::string log = Dir + "/gs.log";
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -dFirstPage=1 -dLastPage=1 ";
  if (FixedMedia)
    cmd += "-dDEVICEWIDTHPOINTS=" + std::to_string(W) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(H) +
           " -dFIXEDMEDIA ";
  cmd += "-sOutputFile=" + out + " " + File + " > " + log + " 2>&1";
  const int rc = std::system(cmd.c_str());
  r.Errors = ReadFileText(log);
  if (rc != 0) return r;
  std::string ppm = ReadFileText(out);
  // P6 <w> <h> <max> (comment lines between) then one whitespace, then the pixels.
  size_t pos = 0;
  std::vector<std::string> fields;
  while (fields.size() < 4 && pos < ppm.size()) {
    while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    if (pos < ppm.size() && ppm[pos] == '#') {
      while (pos < ppm.size() && ppm[pos] != '\n') ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    fields.push_back(ppm.substr(start, pos - start));
  }
  if (fields.size() < 4 || fields[0] != "P6") return r;
  r.Width = std::stoi(fields[1]);
  r.Height = std::stoi(fields[2]);
  ++pos;
  r.RGB.assign(ppm.begin() + static_cast<std::ptrdiff_t>(pos), ppm.end());
  r.Ok = r.RGB.size() == size_t(r.Width) * r.Height * 3;
  return r;
}

// Largest difference of any channel between the rendered page and the source image.
inline int32_t MaxDifference(const TRendered& r, TIEBitmap& b) {
  int32_t worst = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      TRGB c;
      b.GetPixelRGB(x, y, c);
      const uint8_t* p = &r.RGB[(size_t(y) * r.Width + x) * 3];
      worst = std::max({worst, std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
    }
  return worst;
}

inline void SaveStream(platform::TMemoryStream& s, const std::string& name) { s.SaveToFile(name); }

// Everything written to s, as text.
inline std::string Text(platform::TMemoryStream& s) {
  return std::string(reinterpret_cast<char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Parameters and progress record handed to a writer, with an abort flag of their own.
struct TWriter {
  std::atomic<bool> Aborting{false};
  TIOParamsVals Params{nullptr};
  TIEProgressRec Rec;
  TWriter() { Rec.Aborting = &Aborting; }
};

// The source image of a rendered page: bits, smooth ramps for lossy pages, else the pattern.
inline void FillPage(TIEBitmap& b, int32_t w, int32_t h, bool OneBit, bool Lossy) {
  if (OneBit)
    FillBits(b, w, h);
  else if (Lossy)
    FillSmooth(b, w, h);
  else
    FillPattern(b, w, h);
}

// Saves a written one-page document as File and checks that Ghostscript draws it cleanly
// as a W x H page within Tolerance of the source.
inline void ExpectRendersSource(platform::TMemoryStream& s, const std::string& File, const std::string& Dir,
                                TIEBitmap& Source, int32_t W, int32_t H, bool FixedMedia, int32_t Tolerance) {
  s.SaveToFile(File);
  TRendered r = RenderWithGhostscript(File, Dir, W, H, FixedMedia);
  ASSERT_TRUE(r.Ok) << r.Errors;
  EXPECT_EQ(r.Errors, "");
  ASSERT_EQ(r.Width, W);
  ASSERT_EQ(r.Height, H);
  EXPECT_LE(MaxDifference(r, Source), Tolerance);
}

}  // namespace ps_pdf_test
