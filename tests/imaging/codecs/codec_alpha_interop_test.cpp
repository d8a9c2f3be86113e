// Pictures with alpha saved through the I/O component in every format that holds alpha, with
// the parameters they were loaded with (a 1-bit grey PNG with a transparent level asks for one
// bit), read back by ImageMagick (and pngcheck for PNG) and by our readers: colours and alpha
// as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::ToolInstalled;

namespace {

struct TSource {
  const char* What;
  std::function<void(TVoradIrIO&)> Make;
};

// Pixels whose colour or alpha differ from the source; -1 when the sizes differ. RGBA holds
// red, green, blue, alpha bytes per pixel. With BlackUnderClear a fully transparent pixel may
// also read black (ImageMagick builds a PSD's picture from its layer and keeps no colour there).
int64_t Differences(TIEBitmap& Src, const std::string& RGBA, bool BlackUnderClear = false) {
  const int32_t w = Src.Width(), h = Src.Height();
  if (RGBA.size() != size_t(w) * h * 4) return -1;
  int64_t n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(RGBA.data()) + (size_t(y) * w + x) * 4;
      const TRGB c = Src.GetPixel24(x, y);
      const uint8_t a = Src.HasAlphaChannel() ? Src.GetAlphaValue(x, y) : 255;
      const bool same = p[0] == c.r && p[1] == c.g && p[2] == c.b;
      const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
      n += p[3] != a || !(same || (a == 0 && BlackUnderClear && black));
    }
  return n;
}

int64_t Differences(TIEBitmap& Src, TIEBitmap& Back) {
  if (Back.Width() != Src.Width() || Back.Height() != Src.Height()) return -1;
  std::string rgba;
  for (int32_t y = 0; y < Back.Height(); ++y)
    for (int32_t x = 0; x < Back.Width(); ++x) {
      const TRGB c = Back.GetPixel24(x, y);
      rgba += char(c.r), rgba += char(c.g), rgba += char(c.b);
      rgba += char(Back.HasAlphaChannel() ? Back.GetAlphaValue(x, y) : 255);
    }
  return Differences(Src, rgba);
}

}  // namespace

TEST(WritersKeepAlphaInterop, ImageMagickAndOurReadersGiveThePictureBack) {
  if (!ToolInstalled("convert") || !ToolInstalled("pngcheck")) GTEST_SKIP() << "ImageMagick or pngcheck missing";
  const TSource sources[] = {
      {"1-bit grey with a transparent level",
       [](TVoradIrIO& io) { io.LoadFromFile(FixturePath("imaging/png/grey1-trns-black.png")); }},
      {"palette with translucent entries",
       [](TVoradIrIO& io) { io.LoadFromFile(FixturePath("imaging/png/basn3p08-trns.png")); }},
      {"RGBA gradient",
       [](TVoradIrIO& io) {
         TIEBitmap& b = *io.IEBitmap();
         EXPECT_TRUE(b.Allocate(256, 256, ie24RGB));
         for (int32_t y = 0; y < 256; ++y)
           for (int32_t x = 0; x < 256; ++x) {
             b.SetPixel24(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t((x + y) / 2)});
             b.SetAlphaValue(x, y, uint8_t(255 - y));
           }
       }},
  };
  struct TTarget {
    std::string Name;
    std::function<void(TIOParamsVals&)> Set;
  };
  std::vector<TTarget> targets;
  for (int32_t level = 0; level <= 9; ++level)
    for (const bool interlaced : {false, true})
      targets.push_back({"png" + std::to_string(level) + (interlaced ? "i" : ""), [=](TIOParamsVals& p) {
                           p.PNGCompression = level;
                           p.PNGInterlaced = interlaced;
                         }});
  targets.push_back({"bmp", [](TIOParamsVals& p) { p.BMPHandleTransparency = true; }});
  targets.push_back({"tga", [](TIOParamsVals& p) { p.TGACompressed = false; }});
  targets.push_back({"rle.tga", [](TIOParamsVals& p) { p.TGACompressed = true; }});
  targets.push_back({"psd", [](TIOParamsVals&) {}});
  TempDir dir;
  for (const TSource& s : sources) {
    for (const TTarget& t : targets) {
      SCOPED_TRACE(std::string(s.What) + " as " + t.Name);
      TVoradIrIO io(nullptr);
      s.Make(io);
      ASSERT_FALSE(io.Aborting);
      ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
      t.Set(io.Params());
      const std::string ext = t.Name.substr(0, 3) == "png" ? "png" : t.Name;
      const std::string file = dir.File("out." + ext);
      io.SaveToFile(file);
      ASSERT_FALSE(io.Aborting);
      if (ext == "png") {
        EXPECT_EQ(RunCommand("pngcheck -q '" + file + "' >/dev/null 2>&1; echo $?"), "0\n");
      }
      const std::string rgba = RunCommand("convert '" + file + "[0]' -depth 8 -alpha on rgba:- 2>/dev/null");
      EXPECT_EQ(Differences(*io.IEBitmap(), rgba, ext == "psd"), 0) << "ImageMagick";
      TVoradIrIO back(nullptr);
      back.Params().BMPHandleTransparency = true;
      back.LoadFromFile(file);
      ASSERT_FALSE(back.Aborting);
      EXPECT_EQ(Differences(*io.IEBitmap(), *back.IEBitmap()), 0) << "our reader";
    }
  }
}
