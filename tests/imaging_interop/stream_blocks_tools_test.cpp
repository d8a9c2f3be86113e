// Pictures saved one after another into one stream after other bytes, as the layers file keeps
// its images: each block, cut out between the positions its save started and ended at, is a
// whole file that ImageMagick (opj_decompress for JPEG 2000) reads as the picture saved, and as
// we load it from inside the stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Smooth colours with a few levels of grey in one corner; Tint tells the two pictures apart.
std::unique_ptr<TIEBitmap> Picture(int32_t W, int32_t H, int32_t Tint) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b->SetPixel24(x, y, TRGB{uint8_t(x * 180 / W + Tint), uint8_t(y * 180 / H + Tint), uint8_t(Tint * 3)});
  return b;
}

// Mean difference per channel from the tool's picture; -1 when the sizes differ.
double MeanDifference(TIEBitmap& B, const codec_test::TRef& Ref) {
  if (!Ref.Ok || B.Width() != Ref.Width || B.Height() != Ref.Height) return -1;
  int64_t sum = 0;
  for (int32_t y = 0; y < Ref.Height; ++y)
    for (int32_t x = 0; x < Ref.Width; ++x) {
      uint8_t px[3];
      codec_test::PixelRGB(B, x, y, px);
      for (int32_t c = 0; c < 3; ++c) sum += std::abs(px[c] - Ref.RGB[(size_t(y) * Ref.Width + x) * 3 + c]);
    }
  return double(sum) / (3.0 * Ref.Width * Ref.Height);
}

struct TCase {
  const char* Name;
  TIEFileType Type;
  const char* Ext;
  double Tolerance;
  std::function<void(TIOParamsVals&, TIEBitmap&)> Setup;
};

void Icon(TIOParamsVals& P, TIEBitmap& B, int32_t Bits) {
  P.ICOSizes = {};
  P.ICOSizes[0] = {B.Width(), B.Height()};
  P.ICOBitCount[0] = Bits;
}

}  // namespace

TEST(StreamBlocksInterop, EachSavedBlockIsAFileTheToolsRead) {
  if (!testing_support::ToolInstalled("convert") || !testing_support::ToolInstalled("opj_decompress"))
    GTEST_SKIP() << "ImageMagick or OpenJPEG's tools missing";
  const TCase cases[] = {
      {"DCX", ioDCX, "dcx", 0, nullptr},
      {"DCX of 256 colours", ioDCX, "dcx", 0,
       [](TIOParamsVals& P, TIEBitmap&) { P.BitsPerSample = 8, P.SamplesPerPixel = 1; }},
      {"PCX", ioPCX, "pcx", 0, nullptr},
      {"TGA", ioTGA, "tga", 0, [](TIOParamsVals& P, TIEBitmap&) { P.TGAAuthor = "ravelt"; }},
      {"icon of 24 bits", ioICO, "ico", 0, [](TIOParamsVals& P, TIEBitmap& B) { Icon(P, B, 24); }},
      {"icon of 32 bits", ioICO, "ico", 0, [](TIOParamsVals& P, TIEBitmap& B) { Icon(P, B, 32); }},
      {"icon of 8 bits", ioICO, "ico", 0, [](TIOParamsVals& P, TIEBitmap& B) { Icon(P, B, 8); }},
      {"JP2", ioJP2, "jp2", 0, nullptr},
      {"J2K", ioJ2K, "j2k", 0, nullptr},
      {"JPEG", ioJPEG, "jpg", 4, nullptr},
  };
  TempDir dir;
  // The icon of 8 bits holds its 255 colours exactly: the pictures have fewer.
  std::unique_ptr<TIEBitmap> pictures[] = {Picture(15, 9, 20), Picture(11, 13, 60)};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    platform::TMemoryStream m;
    const std::string lead = "layers:";
    m.WriteBuffer(lead.data(), int64_t(lead.size()));
    std::vector<int64_t> at = {m.Position()};
    for (auto& p : pictures) {
      TVoradIrIO io(nullptr);
      EXPECT_TRUE(io.IEBitmap()->Assign(p.get()));
      if (c.Setup) c.Setup(io.Params(), *io.IEBitmap());
      io.SaveToStream(m, c.Type);
      ASSERT_FALSE(io.Aborting);
      at.push_back(m.Position());
    }
    for (size_t k = 0; k < 2; ++k) {
      const std::string file = dir.File("block" + std::to_string(k) + "." + c.Ext);
      platform::TMemoryStream block;
      block.WriteBuffer(m.Memory() + at[k], at[k + 1] - at[k]);
      block.SaveToFile(file);
      const std::string ppm = dir.File("block.ppm");
      std::remove(ppm.c_str());
      if (c.Type == ioJP2 || c.Type == ioJ2K)
        RunCommand("opj_decompress -i " + file + " -o " + ppm + " >/dev/null 2>&1");
      else
        RunCommand("convert '" + file + "[0]' -depth 8 " + ppm + " 2>&1");
      const codec_test::TRef tool = codec_test::ReadPNM(ppm);
      const double d = MeanDifference(*pictures[k], tool);
      EXPECT_GE(d, 0) << "block " << k;
      EXPECT_LE(d, c.Tolerance) << "block " << k;
      // Lossy data decode alike to within rounding.
      m.SetPosition(at[k]);
      TVoradIrIO io(nullptr);
      io.LoadFromStreamFormat(m, c.Type);
      ASSERT_FALSE(io.Aborting) << "block " << k;
      EXPECT_EQ(m.Position(), at[k + 1]) << "block " << k;
      const double ours = MeanDifference(*io.IEBitmap(), tool);
      EXPECT_GE(ours, 0) << "block " << k;
      EXPECT_LE(ours, c.Tolerance > 0 ? 0.5 : 0) << "block " << k;
    }
  }
}
