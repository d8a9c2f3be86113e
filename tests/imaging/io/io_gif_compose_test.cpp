// GIF frame composition of TVoradIrIO: ImageMagick's coalesced frames, frames partly off the
// logical screen, and the frame count the loaders return.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_io_gif.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/io/io_gif_samples.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

struct TCompose {
  std::atomic<bool> Aborting{false};
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TIEProgressRec Rec;
  int32_t Frames = -1;
  TCompose() { Rec.Aborting = &Aborting; }
  void Read(const std::vector<uint8_t>& Data, int32_t Index) {
    platform::TPointerStream s(Data.data(), int64_t(Data.size()));
    Params.ImageIndex = Index;
    Frames = IEReadComposedGIF(s, Bitmap, Params, Rec);
  }
};

uint8_t AlphaAt(TIEBitmap& B, int32_t X, int32_t Y) {
  return B.HasAlphaChannel() ? static_cast<const uint8_t*>(B.GetAlphaChannel()->ScanLine(Y))[X] : 255;
}

}  // namespace

// Frame N composed over the frames before it equals ImageMagick's coalesced frame N: the
// opacity everywhere, the colour wherever something is drawn.
TEST(GIFCompose, MatchesImageMagickCoalesce) {
  const std::vector<uint8_t> file = codec_test::ReadAll(FixturePath("imaging/gif/anim.gif"));
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    TCompose c;
    c.Read(file, n);
    ASSERT_FALSE(c.Aborting);
    EXPECT_EQ(c.Frames, 3);
    EXPECT_EQ(c.Params.ImageIndex, n);
    const std::string name = "imaging/gif/anim_composed" + std::to_string(std::min(n, 2));
    codec_test::TRef rgb = codec_test::ReadPNM(FixturePath(name + ".ppm"));
    codec_test::TRef alpha = codec_test::ReadPNM(FixturePath(name + "_alpha.pgm"));
    ASSERT_EQ(c.Bitmap.Width(), rgb.Width);
    ASSERT_EQ(c.Bitmap.Height(), rgb.Height);
    for (int32_t y = 0; y < rgb.Height; ++y)
      for (int32_t x = 0; x < rgb.Width; ++x) {
        const size_t at = (size_t(y) * rgb.Width + x) * 3;
        ASSERT_EQ(AlphaAt(c.Bitmap, x, y), alpha.RGB[at]) << x << "," << y;
        if (alpha.RGB[at] == 0) continue;
        uint8_t px[3];
        codec_test::PixelRGB(c.Bitmap, x, y, px);
        ASSERT_EQ(std::vector<uint8_t>(px, px + 3), std::vector<uint8_t>(&rgb.RGB[at], &rgb.RGB[at] + 3))
            << x << "," << y;
      }
  }
}

// A frame that reaches past the logical screen is clipped to it; a single-frame file gives
// its frame without a canvas.
TEST(GIFCompose, FramesOffTheScreenAndSingleFrames) {
  auto frame = [](std::vector<uint8_t>& B, int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Index) {
    B.insert(B.end(), {0x2C, uint8_t(X), 0, uint8_t(Y), 0, uint8_t(W), 0, uint8_t(H), 0, 0});
    const std::vector<uint8_t> px(size_t(W * H), Index);
    platform::TMemoryStream m;
    GIFLZWCompress(m, H, W, false, px.data(), 2);
    B.insert(B.end(), m.Memory(), m.Memory() + m.Size());
  };
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0x81, 0, 0,
                               0,   0,   0,   255, 0,   0,   0, 255, 0, 0,  0,    255};
  frame(file, 0, 0, 4, 3, 0);
  frame(file, 2, 1, 5, 5, 1);
  file.push_back(0x3B);
  TCompose c;
  c.Read(file, 1);
  ASSERT_FALSE(c.Aborting);
  ASSERT_EQ(c.Frames, 2);
  // The canvas grows to the larger frame; the second frame is drawn from (2, 1) and clipped.
  ASSERT_EQ(c.Bitmap.Width(), 5);
  ASSERT_EQ(c.Bitmap.Height(), 5);
  EXPECT_EQ(c.Bitmap.GetPixel24(1, 1).r, 0);
  EXPECT_EQ(c.Bitmap.GetPixel24(3, 2).r, 255);
  EXPECT_EQ(c.Bitmap.GetPixel24(4, 4).r, 255);
  EXPECT_EQ(AlphaAt(c.Bitmap, 4, 0), 255);  // grown area

  std::vector<uint8_t> single(file.begin(), file.begin() + 25);
  frame(single, 1, 1, 2, 2, 2);
  single.push_back(0x3B);
  TCompose s;
  s.Read(single, 0);
  ASSERT_FALSE(s.Aborting);
  EXPECT_EQ(s.Bitmap.Width(), 2);
  EXPECT_FALSE(s.Bitmap.HasAlphaChannel());
  EXPECT_EQ(s.Bitmap.GetPixel24(0, 0).g, 255);
}

// The loaders return the frame count and show the composed frame at ImageIndex.
TEST(GIFCompose, LoaderReturnsTheFrameCount) {
  TVoradIrIO io(nullptr);
  io.Params().ImageIndex = 2;
  EXPECT_EQ(io.LoadFromFileGIF(FixturePath("imaging/gif/anim.gif")), 3);
  EXPECT_FALSE(io.Aborting);
  // Each frame read walks the whole file; its comments are there once.
  EXPECT_EQ(io.Params().GIFComments->Count(), 3);
  EXPECT_EQ(io.IEBitmap()->Width(), 12);
  EXPECT_EQ(io.Params().ImageIndex, 2);
  EXPECT_EQ(io.Params().GIFImageCount, 3);
}

// A logical screen whose canvas is far over the memory budget is refused before the canvas is
// allocated; so is a frame its data could never fill (found by fuzzing: 41 bytes with a
// 56797 x 221 frame).
TEST(GIFCompose, SizesOverTheBudgetOrTheDataAreRefused) {
  std::vector<uint8_t> screen = {'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x60, 0xEA, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int32_t i = 0; i < 2; ++i) {
    screen.insert(screen.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    const uint8_t px = 1;
    platform::TMemoryStream m;
    GIFLZWCompress(m, 1, 1, false, &px, 1);
    screen.insert(screen.end(), m.Memory(), m.Memory() + m.Size());
  }
  screen.push_back(0x3B);
  {
    // Each frame alone is sound.
    TCompose one;
    platform::TPointerStream s(screen.data(), int64_t(screen.size()));
    TIEMask* mask = nullptr;
    ReadGIFStream(s, one.Bitmap, one.Frames, one.Params, one.Rec, false, mask, false);
    EXPECT_FALSE(one.Aborting);
    EXPECT_EQ(one.Frames, 2);
  }
  for (const auto& data : {screen, codec_test::ReadAll(FixturePath("imaging/gif/fuzz_huge_frame.gif"))}) {
    TCompose c;
    c.Read(data, 3);
    EXPECT_TRUE(c.Aborting);
    EXPECT_TRUE(c.Bitmap.IsEmpty());
  }
}

// A canvas thousands of times the size of the file composes: ImageMagick's 17 KB file of a
// white 5000 x 5000 frame and a black 10 x 10 one at (100, 100) on a screen of its size (the
// data was once required to justify the canvas, and both frames were refused).
TEST(GIFCompose, LargeCanvasOfASmallFileComposes) {
  TIEBitmap image;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
  io->Params().ImageIndex = 1;
  EXPECT_EQ(io->LoadFromFileGIF(FixturePath("imaging/gif/two_frames_5000.gif")), 2);
  EXPECT_FALSE(io->Aborting) << io->LastWarning;
  ASSERT_EQ(image.Width(), 5000);
  ASSERT_EQ(image.Height(), 5000);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 100}, std::pair{100, 100}, std::pair{109, 109},
                      std::pair{110, 109}, std::pair{4999, 4999}}) {
    uint8_t px[3];
    codec_test::PixelRGB(image, x, y, px);
    const bool black = x >= 100 && x < 110 && y >= 100 && y < 110;
    EXPECT_EQ(int(px[0]), black ? 0 : 255) << x << "," << y;
  }
}

// A file cut inside the frame asked for: the composition up to there is shown, with the abort
// flag (ImageMagick's animation cut inside its last frame; and a single frame cut in half).
TEST(GIFCompose, CutFileShowsWhatWasDecoded) {
  const std::vector<uint8_t> anim = codec_test::ReadAll(FixturePath("imaging/gif/anim.gif"));
  const std::vector<uint8_t> single = codec_test::ReadAll(FixturePath("imaging/gif/colors.gif"));
  for (const auto& [data, index] : {std::pair{std::vector<uint8_t>(anim.begin(), anim.end() - 5), 2},
                                    std::pair{std::vector<uint8_t>(single.begin(), single.begin() + std::ptrdiff_t(single.size() * 2 / 3)), 0}}) {
    SCOPED_TRACE(index);
    TCompose c;
    c.Read(data, index);
    EXPECT_TRUE(c.Aborting);
    EXPECT_FALSE(c.Bitmap.IsEmpty());
    TCompose whole;
    whole.Read(index == 2 ? anim : single, index);
    ASSERT_FALSE(whole.Aborting);
    EXPECT_EQ(c.Bitmap.Width(), whole.Bitmap.Width());
    EXPECT_EQ(c.Bitmap.Height(), whole.Bitmap.Height());
    uint8_t got[3], want[3];
    codec_test::PixelRGB(c.Bitmap, 0, 0, got);
    codec_test::PixelRGB(whole.Bitmap, 0, 0, want);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(want, want + 3));
  }
}

// A frame placed wholly off the canvas and disposed to the background fills nothing (found by
// fuzzing with ImageMagick's multi-frame files: the clipped area came out inverted and the fill
// ran past the canvas). Every frame of the file composes.
TEST(GIFCompose, DisposedFramesOffTheCanvasFillNothing) {
  for (const char* name : {"fuzz_disposal_off_screen", "multi_dispose_Undefined", "multi_dispose_None",
                           "multi_dispose_Background", "multi_dispose_Previous"})
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(std::string(name) + " " + std::to_string(n));
    const std::vector<uint8_t> file = codec_test::ReadAll(FixturePath(std::string("imaging/gif/") + name + ".gif"));
    TCompose c;
    c.Read(file, n);
    ASSERT_FALSE(c.Bitmap.IsEmpty());
    EXPECT_GE(c.Bitmap.Width(), 2);
  }
}

namespace {

// Counts the bytes read through it.
class TCountingStream : public platform::TPointerStream {
public:
  using platform::TPointerStream::TPointerStream;
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = platform::TPointerStream::Read(Buffer, Count);
    Bytes += std::max<int64_t>(n, 0);
    return n;
  }
  int64_t Bytes = 0;
};

}  // namespace

// Composing the last frame of a file of many frames reads each frame once, not the whole file
// again for every frame (which made a file of N frames cost N times its size); the result is
// the frame the whole walks gave.
TEST(GIFCompose, ManyFramesAreReadOnceEach) {
  const int32_t frames = 3000;
  const std::vector<uint8_t> file = giftest::ManySquares(frames);
  TCompose c;
  TCountingStream s(file.data(), int64_t(file.size()));
  c.Params.ImageIndex = frames - 1;
  c.Frames = IEReadComposedGIF(s, c.Bitmap, c.Params, c.Rec);
  ASSERT_FALSE(c.Aborting);
  EXPECT_EQ(c.Frames, frames);
  EXPECT_LT(s.Bytes, 4 * int64_t(file.size()));
  // Frame 2999 (index 2999 % 3 == 2, green) lies at (12, 4); frame 2998 (index 1, red) at (8, 4).
  EXPECT_EQ(c.Bitmap.GetPixel24(13, 5).g, 255);
  EXPECT_EQ(c.Bitmap.GetPixel24(9, 5).r, 255);
}
