// Our GIF and PCX files read by giflib's tools, ImageMagick and netpbm (giflib-tools,
// imagemagick, netpbm).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/codecs/codec_test_pnm.h"

using namespace imaging;
using testing_support::FixturePath;
using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

using TWriter = void (*)(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec&);

// One of the PCX fixtures' source pictures as an ie24RGB bitmap.
std::unique_ptr<TIEBitmap> Source(const std::string& Name) {
  // Fixtures are reached by bare file name, and the same file read again with ReadPNM serves the
  // tests as the expected picture.
  const codec_test::TRef r = codec_test::ReadPNM(FixturePath("imaging/pcx/" + Name));
  auto b = std::make_unique<TIEBitmap>(r.Width, r.Height, ie24RGB);
  for (int32_t y = 0; y < r.Height; ++y)
    for (int32_t x = 0; x < r.Width; ++x) {
      // Samples are packed three bytes to a pixel with no row padding, so in a picture 10 wide
      // pixel (2,1) starts at byte (1 * 10 + 2) * 3 = 36.
      const uint8_t* p = &r.RGB[(size_t(y) * r.Width + x) * 3];
      // The reference holds red, green, blue while TRGB is initialised blue first, so the bytes go
      // in reversed.
      b->SetPixel24(x, y, TRGB{p[2], p[1], p[0]});
    }
  return b;
}

// Runs a codec writer over a newly created file and returns true if the abort flag stayed clear.
// The stream is a local, so it is destroyed before the caller starts an outside tool on the file.
bool WriteFile(const std::string& Path, TWriter Write, TIEBitmap& B, TIOParamsVals& Params) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  // TWriter returns nothing, so failure comes back only through this flag. The record keeps just
  // its address, and the flag must therefore outlive the Write call.
  rec.Aborting = &aborting;
  TIEWideFileStream f(Path, platform::fmCreate);
  Write(f, B, Params, rec);
  return !aborting;
}

// gif2rgb's one-file output (r, g, b per pixel) as a reference picture.
codec_test::TRef Gif2Rgb(const TempDir& Dir, const std::string& Gif, int32_t W, int32_t H) {
  // The raw output has no header, which is why the caller has to supply the width and height.
  RunCommand("gif2rgb -1 -o " + Dir.File("out.rgb") + " " + Gif + " 2>&1");
  codec_test::TRef r;
  r.RGB = codec_test::ReadAll(Dir.File("out.rgb"));
  r.Width = W;
  r.Height = H;
  // The byte count is the one check raw data allows: a 10 by 10 frame must give exactly 300 bytes.
  r.Ok = r.RGB.size() == size_t(W) * H * 3;
  return r;
}

}  // namespace

// giftext shows the packed fields, the transparent index and the comment block we wrote;
// giflib and ImageMagick decode the frame to the source picture.
TEST(GIFInterop, ToolsReadOurFiles) {
  TempDir dir;
  // The loop below needs this picture still opaque; the alpha channel is added to the same bitmap
  // only after both passes.
  std::unique_ptr<TIEBitmap> picture = Source("src24.ppm");
  const codec_test::TRef source = codec_test::ReadPNM(FixturePath("imaging/pcx/src24.ppm"));
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    TIOParamsVals params(nullptr);
    params.GIFInterlaced = interlaced;
    // GIF counts delays in hundredths of a second, so 25 is a quarter of a second. giftext prints
    // the stored number, and the action value 2 comes back as its disposal mode.
    params.GIFDelayTime = 25;
    params.GIFAction = 2;
    params.GIFComments->Add("made by our writer");
    const std::string gif = dir.File("ours.gif");
    ASSERT_TRUE(WriteFile(gif, WriteGIFStream, *picture, params));

    const codec_test::TRef giflib = Gif2Rgb(dir, gif, source.Width, source.Height);
    ASSERT_TRUE(giflib.Ok);
    // Exact equality relies on the fixture having no more colours than one GIF palette holds, 256.
    // A richer picture would have to lose colours and fail here.
    EXPECT_EQ(giflib.RGB, source.RGB);
    RunCommand("/usr/bin/convert " + gif + " " + dir.File("im.ppm"));
    EXPECT_EQ(codec_test::ReadPNM(dir.File("im.ppm")).RGB, source.RGB);

    const std::string text = RunCommand("giftext " + gif + " 2>&1");
    EXPECT_NE(text.find("ColorResolution = 8, BitsPerPixel = 8"), std::string::npos) << text;
    EXPECT_NE(text.find("Disposal Mode: 2"), std::string::npos);
    EXPECT_NE(text.find("DelayTime: 25"), std::string::npos);
    EXPECT_NE(text.find("GIF89 comment"), std::string::npos);
    // Comparing the two truth values checks both passes: the line must appear for the interlaced
    // file and must be missing for the other.
    EXPECT_EQ(text.find("Image is Interlaced") != std::string::npos, interlaced);
    EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos);
  }

  // Alpha: the transparent index giftext reports, and ImageMagick sees those pixels clear. No
  // comments: giflib reads to the end.
  TIEBitmap* alpha = picture->GetAlphaChannel();
  // GIF transparency is on or off for a pixel. Both the fully clear pixel (3,2) and the partly
  // opaque one (10,5), with alpha 100, are expected to come out clear in the mask below.
  static_cast<uint8_t*>(alpha->ScanLine(2))[3] = 0;
  static_cast<uint8_t*>(alpha->ScanLine(5))[10] = 100;
  TIOParamsVals params(nullptr);
  const std::string gif = dir.File("alpha.gif");
  ASSERT_TRUE(WriteFile(gif, WriteGIFStream, *picture, params));
  const std::string text = RunCommand("giftext " + gif + " 2>&1");
  EXPECT_NE(text.find("Transparency on: yes"), std::string::npos) << text;
  // Index 255 is the last entry of a 256-colour palette.
  EXPECT_NE(text.find("Transparent Index: 255"), std::string::npos);
  EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos);
  RunCommand("/usr/bin/convert " + gif + " -alpha extract " + dir.File("alpha.pgm"));
  // ReadPNM gives three bytes per pixel for a grey file too, so the loop steps by 3 and looks at
  // the first.
  const codec_test::TRef mask = codec_test::ReadPNM(dir.File("alpha.pgm"));
  ASSERT_TRUE(mask.Ok);
  for (int32_t y = 0; y < mask.Height; ++y)
    for (int32_t x = 0; x < mask.Width; ++x)
      EXPECT_EQ(mask.RGB[(size_t(y) * mask.Width + x) * 3], (x == 3 && y == 2) || (x == 10 && y == 5) ? 0 : 255)
          << x << "," << y;
}

// Our PCX files at 1, 4, 8 and 24 bits decode with pcxtoppm to the source picture (run-length
// coded: pcxtoppm refuses uncompressed files).
TEST(PCXInterop, PcxtoppmReadsOurFiles) {
  TempDir dir;
  struct TCase {
    const char* Source;
    int32_t Bits, Samples;
  };
  // Bits times Samples is the depth: 8 by 1 is a palette file and 8 by 3 a 24-bit one. The same
  // picture serves both and must survive the palette without loss.
  for (const TCase& c : {TCase{"src2.ppm", 1, 1}, TCase{"src16.ppm", 4, 1}, TCase{"src24.ppm", 8, 1},
                           TCase{"src24.ppm", 8, 3}}) {
    SCOPED_TRACE(std::string(c.Source) + " " + std::to_string(c.Bits * c.Samples));
    std::unique_ptr<TIEBitmap> picture = Source(c.Source);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.Bits;
    params.SamplesPerPixel = c.Samples;
    const std::string pcx = dir.File("ours.pcx");
    ASSERT_TRUE(WriteFile(pcx, WritePCXStream, *picture, params));
    // The picture arrives on standard output, so messages are sent elsewhere to keep them out of
    // the PPM.
    RunCommand("pcxtoppm " + pcx + " > " + dir.File("back.ppm") + " 2>/dev/null");
    const codec_test::TRef back = codec_test::ReadPNM(dir.File("back.ppm"));
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(codec_test::DiffCount(*picture, back), 0);
  }
}

// Two-colour pictures written at 1 bit (an ie1g bitmap, and black and white in 24 bits) read
// back as their source by ImageMagick, pcxtoppm and our reader.
TEST(PCXInterop, OneBitPicturesReadTheSameEverywhere) {
  TempDir dir;
  auto blackWhite = [](TIEPixelFormat Format) {
    // A width of 11 takes two bytes per row at 1 bit, leaving five unused bits in the second, so
    // row padding is exercised.
    auto b = std::make_unique<TIEBitmap>(11, 3, Format);
    // Everything starts black, and the loop only has to set the white pixels.
    b->Fill(0);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 11; ++x) {
        if ((x + y) % 3 == 0) continue;
        // The leftmost pixel is the top bit: x = 9 falls in byte 1 with mask 0x80 >> 1 = 0x40.
        if (Format == ie1g)
          static_cast<uint8_t*>(b->ScanLine(y))[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else
          b->SetPixel24(x, y, TRGB{255, 255, 255});
      }
    return b;
  };
  for (TIEPixelFormat format : {ie1g, ie24RGB}) {
    SCOPED_TRACE(int32_t(format));
    std::unique_ptr<TIEBitmap> picture = blackWhite(format);
    TIOParamsVals params(nullptr);
    // The 24-bit picture needs this request to be stored at one bit, like the ie1g one.
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    const std::string pcx = dir.File("two.pcx");
    ASSERT_TRUE(WriteFile(pcx, WritePCXStream, *picture, params));
    RunCommand("/usr/bin/convert " + pcx + " " + dir.File("im.ppm"));
    EXPECT_EQ(codec_test::DiffCount(*picture, codec_test::ReadPNM(dir.File("im.ppm"))), 0);
    RunCommand("pcxtoppm " + pcx + " > " + dir.File("netpbm.ppm") + " 2>/dev/null");
    EXPECT_EQ(codec_test::DiffCount(*picture, codec_test::ReadPNM(dir.File("netpbm.ppm"))), 0);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    TIEBitmap back;
    TIOParamsVals readParams(nullptr);
    TIEWideFileStream f(pcx, platform::fmOpenRead);
    ReadPCXStream(f, back, readParams, false, rec, f.Size());
    ASSERT_FALSE(aborting);
    // The file does not record the source's format, so both passes load as ie1g. Pixels are
    // therefore compared through PixelRGB and not as raw rows.
    EXPECT_EQ(back.PixelFormat(), ie1g);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 11; ++x) {
        // Source pixels are black or white with equal channels, so the first channel tells them
        // apart.
        uint8_t want[3], got[3];
        codec_test::PixelRGB(*picture, x, y, want);
        codec_test::PixelRGB(back, x, y, got);
        EXPECT_EQ(got[0], want[0]) << x << "," << y;
      }
  }
}

// A DCX file of our pages: ImageMagick reads each page as its source picture.
TEST(PCXInterop, ImageMagickReadsTheDCXPages) {
  TempDir dir;
  // Two different pictures, so pages stored in the wrong order would show up as differences.
  std::unique_ptr<TIEBitmap> pages[] = {Source("src24.ppm"), Source("src16.ppm")};
  // Both pages go into this one stream, which is kept between passes because the second write adds
  // to the first one's result.
  platform::TMemoryStream dcx;
  for (int32_t i = 0; i < 2; ++i) {
    TIOParamsVals params(nullptr);
    params.SetImageIndex(i);
    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    // The page goes into the file at the stream's position.
    dcx.SetPosition(0);
    WriteDCXStream(dcx, *pages[i], params, rec);
    ASSERT_FALSE(aborting);
  }
  const std::string file = dir.File("ours.dcx");
  dcx.SaveToFile(file);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The bracketed number picks a page, counting from zero. The single quotes stop the shell from
    // treating the brackets as a file pattern.
    RunCommand("/usr/bin/convert '" + file + "[" + std::to_string(i) + "]' " + dir.File("page.ppm"));
    EXPECT_EQ(codec_test::DiffCount(*pages[i], codec_test::ReadPNM(dir.File("page.ppm"))), 0);
  }
}
