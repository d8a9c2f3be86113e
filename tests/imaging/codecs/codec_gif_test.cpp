// The GIF reader and writer: ImageMagick's animation frame by frame, hand-made files for the
// frame kinds and for damaged data, and our files read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_samples.h"
#include "codec_test_pnm.h"
#include "common/shrunk_stream.h"
#include "common/test_paths.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/io/ie_io_gif.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

std::string GifFixture(const std::string& Name) { return FixturePath("imaging/gif/" + Name); }

// One ReadGIFStream call with its own parameters, abort flag and mask.
struct TGifRead {
  std::atomic<bool> Aborting{false};
  TIEBitmap Bitmap;
  TIOParamsVals Params{nullptr};
  TIEProgressRec Rec;
  TIEMask* Mask = nullptr;
  int32_t Frames = -1;
  TGifRead() { Rec.Aborting = &Aborting; }
  ~TGifRead() { delete Mask; }
  void Read(const std::vector<uint8_t>& Data, int32_t Index = 0, bool Preview = false, bool NoMask = false) {
    platform::TPointerStream s(Data.data(), int64_t(Data.size()));
    Params.GIFImageIndex = Index;
    ReadGIFStream(s, Bitmap, Frames, Params, Rec, Preview, Mask, NoMask);
  }
};

// A GIF file put together block by block; frame data is coded by the LZW encoder.
struct TGifFile {
  std::vector<uint8_t> B;
  TGifFile(int32_t Width, int32_t Height, const std::vector<uint32_t>& Global, uint8_t Background = 0) {
    const char sig[] = "GIF89a";
    B.assign(sig, sig + 6);
    Word(Width);
    Word(Height);
    B.push_back(Global.empty() ? 0 : uint8_t(0x80 | SizeCode(Global)));
    B.push_back(Background);
    B.push_back(0);
    Table(Global);
  }
  static int32_t SizeCode(const std::vector<uint32_t>& T) {
    int32_t code = 0;
    while ((2u << code) < T.size()) ++code;
    return code;
  }
  void Word(int32_t V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
  }
  void Table(const std::vector<uint32_t>& T) {
    if (T.empty()) return;
    for (size_t i = 0; i < (size_t(2) << SizeCode(T)); ++i) {
      const uint32_t c = i < T.size() ? T[i] : 0;
      B.insert(B.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  }
  TGifFile& Control(uint8_t Packed, int32_t Delay, uint8_t Transparent) {
    B.insert(B.end(), {0x21, 0xF9, 4, Packed, uint8_t(Delay), uint8_t(Delay >> 8), Transparent, 0});
    return *this;
  }
  TGifFile& Comment(const std::string& Text) {
    B.insert(B.end(), {0x21, 0xFE, uint8_t(Text.size())});
    B.insert(B.end(), Text.begin(), Text.end());
    B.push_back(0);
    return *this;
  }
  TGifFile& Frame(int32_t X, int32_t Y, int32_t W, int32_t H, const std::vector<uint8_t>& Pixels,
                  const std::vector<uint32_t>& Local = {}, int32_t Bits = 2) {
    B.push_back(0x2C);
    Word(X);
    Word(Y);
    Word(W);
    Word(H);
    B.push_back(Local.empty() ? 0 : uint8_t(0x80 | SizeCode(Local)));
    Table(Local);
    platform::TMemoryStream m;
    GIFLZWCompress(m, H, W, false, Pixels.data(), Bits);
    B.insert(B.end(), m.Memory(), m.Memory() + m.Size());
    return *this;
  }
  std::vector<uint8_t> End() const {
    std::vector<uint8_t> r = B;
    r.push_back(0x3B);
    return r;
  }
};

uint32_t Packed(const TRGB& C) { return uint32_t(C.r) << 16 | uint32_t(C.g) << 8 | C.b; }

}  // namespace

// Each frame alone equals ImageMagick's decode of it, transparency included, and every call
// reports all three frames and every comment.
TEST(GIFRead, ImageMagickAnimationFrameByFrame) {
  const std::vector<uint8_t> file = codec_test::ReadAll(GifFixture("anim.gif"));
  struct TExpect {
    int32_t Delay, Disposal, X, Y;
    bool Transparent;
  };
  const TExpect expect[3] = {{10, 1, 0, 0, false}, {20, 2, 3, 2, true}, {30, 3, 7, 6, false}};
  for (int32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    TGifRead r;
    r.Read(file, n);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Frames, 3);
    EXPECT_EQ(r.Params.GIFImageCount, 3);
    EXPECT_EQ(r.Params.GIFVersion, "GIF89a");
    EXPECT_EQ(r.Params.GIFWinWidth, 12);
    EXPECT_EQ(r.Params.GIFWinHeight, 10);
    EXPECT_EQ(r.Params.GIFDelayTime, expect[n].Delay);
    EXPECT_EQ(r.Params.GIFAction, expect[n].Disposal);
    EXPECT_EQ(r.Params.GIFXPos, expect[n].X);
    EXPECT_EQ(r.Params.GIFYPos, expect[n].Y);
    EXPECT_EQ(r.Params.GIFTransparent, expect[n].Transparent);
    EXPECT_TRUE(r.Params.GIFInterlaced);
    ASSERT_EQ(r.Params.GIFComments->Count(), 3);
    EXPECT_EQ((*r.Params.GIFComments)[0], "first frame");
    EXPECT_EQ((*r.Params.GIFComments)[2], "third frame");
    EXPECT_EQ(r.Params.Width, r.Bitmap.Width());
    EXPECT_EQ(r.Bitmap.PixelFormat(), ie24RGB);

    const std::string name = "anim_frame" + std::to_string(n);
    codec_test::TRef ref = codec_test::ReadPNM(GifFixture(name + ".ppm"));
    ASSERT_TRUE(ref.Ok);
    EXPECT_EQ(codec_test::DiffCount(r.Bitmap, ref), 0);
    codec_test::TRef alpha = codec_test::ReadPNM(GifFixture(name + "_alpha.pgm"));
    ASSERT_EQ(r.Mask != nullptr, expect[n].Transparent);
    for (int32_t y = 0; y < alpha.Height; ++y)
      for (int32_t x = 0; x < alpha.Width; ++x)
        EXPECT_EQ(r.Mask ? r.Mask->GetPixel(x, y) : 255, alpha.RGB[(size_t(y) * alpha.Width + x) * 3])
            << x << "," << y;
  }
}

TEST(GIFRead, ImageMagickStillImages) {
  for (const char* name : {"bw", "colors"}) {
    SCOPED_TRACE(name);
    TGifRead r;
    r.Read(codec_test::ReadAll(GifFixture(std::string(name) + ".gif")));
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Frames, 1);
    // ImageMagick's two-colour table is white, then black: a colour frame.
    EXPECT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(codec_test::DiffCount(r.Bitmap, codec_test::ReadPNM(GifFixture(std::string(name) + ".ppm"))), 0);
  }
}

// Files written by other software (Go's test data, plain and interlaced) decode to
// ImageMagick's reading of them.
TEST(GIFRead, FilesOfOtherSoftware) {
  const codec_test::TRef ref = codec_test::ReadPNM(GifFixture("shared/video-001.ppm"));
  ASSERT_TRUE(ref.Ok);
  for (const char* name : {"video-001.gif", "video-001.interlaced.gif"}) {
    SCOPED_TRACE(name);
    TGifRead r;
    r.Read(codec_test::ReadAll(GifFixture(std::string("shared/") + name)));
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(codec_test::DiffCount(r.Bitmap, ref), 0);
  }
}

// Black-then-white frames are 1-bit; any other table gives colour, palette images with
// NativePixelFormat; indices past the table are black.
TEST(GIFRead, FrameKindsByColourTable) {
  const std::vector<uint8_t> nine = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  {
    TGifRead r;
    r.Read(TGifFile(9, 2, {0x000000, 0xFFFFFF}).Frame(0, 0, 9, 2, nine).End());
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie1g);
    const auto* row = static_cast<const uint8_t*>(r.Bitmap.ScanLine(0));
    EXPECT_EQ(row[0], 0x81);
    EXPECT_EQ(row[1], 0x80);  // the ninth pixel in the high bit of the second byte
    EXPECT_EQ(r.Params.BitsPerSample, 1);
    EXPECT_EQ(r.Params.ColorMapCount, 2);
  }
  {
    TGifRead r;
    r.Read(TGifFile(9, 2, {0xFFFFFF, 0x000000}).Frame(0, 0, 9, 2, nine).End());
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(0, 0)), 0x000000u);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(1, 0)), 0xFFFFFFu);
  }
  const std::vector<uint8_t> four = {0, 1, 2, 3};
  {
    TGifRead r;
    r.Read(TGifFile(4, 1, {0x102030, 0x405060}).Frame(0, 0, 4, 1, four).End());
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie24RGB);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(1, 0)), 0x405060u);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(2, 0)), 0u);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(3, 0)), 0u);
  }
  {
    TGifRead r;
    r.Params.NativePixelFormat = true;
    r.Read(TGifFile(4, 1, {0x102030, 0x405060, 0x708090}).Frame(0, 0, 4, 1, four).End());
    ASSERT_EQ(r.Bitmap.PixelFormat(), ie8p);
    EXPECT_EQ(r.Bitmap.PaletteColors, 4);
    EXPECT_EQ(static_cast<const uint8_t*>(r.Bitmap.ScanLine(0))[2], 2);
    EXPECT_EQ(Packed(r.Bitmap.GetPaletteColor(2)), 0x708090u);
    EXPECT_EQ(Packed(r.Bitmap.GetPaletteColor(3)), 0u);
  }
  {
    // No colour table at all: a gray ramp of the screen's table size.
    TGifRead r;
    std::vector<uint8_t> f = TGifFile(4, 1, {}).Frame(0, 0, 4, 1, four).End();
    f[10] = 1;  // size code 1: four entries
    r.Read(f);
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(0, 0)), 0x000000u);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(1, 0)), 0x555555u);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(3, 0)), 0xFFFFFFu);
  }
}

TEST(GIFRead, TransparencyMask) {
  const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<uint8_t> px = {0, 2, 1, 2};
  {
    TGifRead r;
    r.Read(TGifFile(2, 2, table).Control(1, 7, 2).Frame(0, 0, 2, 2, px).End());
    ASSERT_NE(r.Mask, nullptr);
    EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
    EXPECT_EQ(r.Mask->GetPixel(1, 0), 0);
    EXPECT_EQ(r.Mask->GetPixel(1, 1), 0);
    EXPECT_EQ(Packed(r.Params.GIFTranspColor), 0x0000FFu);
    EXPECT_EQ(r.Params.GIFDelayTime, 7);
  }
  {
    // The flag without a pixel of that index, and the no-mask flag: no mask either way.
    TGifRead a, b;
    a.Read(TGifFile(2, 2, table).Control(1, 0, 3).Frame(0, 0, 2, 2, px).End());
    b.Read(TGifFile(2, 2, table).Control(1, 0, 2).Frame(0, 0, 2, 2, px).End(), 0, false, true);
    EXPECT_EQ(a.Mask, nullptr);
    EXPECT_EQ(b.Mask, nullptr);
    EXPECT_TRUE(b.Params.GIFTransparent);
    EXPECT_EQ(Packed(b.Params.GIFTranspColor), 0x0000FFu);
  }
}

// Frame 2 of 5: the count and the comments of every frame; the graphic control of the wanted
// frame only; an index past the last frame leaves the bitmap alone.
TEST(GIFRead, FrameSelectionAndCounting) {
  TGifFile f(2, 1, {0x000000, 0x112233, 0x445566});
  for (int32_t i = 0; i < 5; ++i)
    f.Comment("c" + std::to_string(i)).Control(uint8_t(i << 2), 10 * i, 0).Frame(0, 0, 2, 1, {uint8_t(i % 3), 0});
  {
    TGifRead r;
    r.Read(f.End(), 2);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.Frames, 5);
    EXPECT_EQ(r.Params.ImageCount, 5);
    EXPECT_EQ(r.Params.GIFComments->Count(), 5);
    EXPECT_EQ(r.Params.GIFDelayTime, 20);
    EXPECT_EQ(r.Params.GIFAction, 2);
    EXPECT_EQ(Packed(r.Bitmap.GetPixel24(0, 0)), 0x445566u);
  }
  {
    TGifRead r;
    r.Read(f.End(), 9);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.Frames, 5);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
  }
  {
    // Without the trailer the last byte ends the walk just the same.
    TGifRead r;
    r.Read(f.B, 4);
    EXPECT_FALSE(r.Aborting);
    EXPECT_EQ(r.Frames, 5);
  }
  {
    TGifRead r;
    r.Read(f.End(), 1, true);
    EXPECT_FALSE(r.Aborting);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
    EXPECT_EQ(r.Params.ColorMapCount, 4);
    EXPECT_EQ(r.Params.Width, 2);
  }
}

// Damaged files set the abort flag and never take memory for sizes their data cannot fill.
TEST(GIFRead, DamagedFilesAbort) {
  const std::vector<uint8_t> good = TGifFile(4, 3, {0, 0xFFFFFF}).Frame(0, 0, 4, 3, std::vector<uint8_t>(12, 1)).End();
  std::vector<uint8_t> notGif = good;
  notGif[0] = 'g';
  std::vector<uint8_t> header(good.begin(), good.begin() + 19);  // header and table only
  std::vector<uint8_t> zero = good;
  zero[19 + 5] = zero[19 + 6] = 0;  // width 0
  std::vector<uint8_t> huge = good;
  huge[19 + 5] = huge[19 + 6] = huge[19 + 7] = huge[19 + 8] = 0xFF;  // 65535 x 65535 from a few bytes
  std::vector<uint8_t> badCode = good;
  badCode[29] = 12;  // minimum code size
  for (const auto& [name, data] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
           {"signature", notGif}, {"header only", header}, {"width 0", zero}, {"huge", huge},
           {"code size", badCode}}) {
    SCOPED_TRACE(name);
    TGifRead r;
    r.Read(data);
    EXPECT_TRUE(r.Aborting);
    EXPECT_TRUE(r.Bitmap.IsEmpty());
  }
  TGifRead r;
  r.Read(notGif);
  EXPECT_EQ(r.Params.GIFWinWidth, 0);  // untouched
}

// A frame whose data stops early (the file cut inside it) is kept as far as it was decoded,
// the pixels never reached at index 0, and the load is reported as damaged.
TEST(GIFRead, CutFrameKeepsWhatWasDecoded) {
  std::vector<uint8_t> pixels(40 * 30);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(1 + (i * 7 + i / 40) % 3);
  const std::vector<uint32_t> table = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};
  const std::vector<uint8_t> whole = TGifFile(40, 30, table).Frame(0, 0, 40, 30, pixels).End();
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  TGifRead r;
  r.Read(cut);
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Frames, 1);
  ASSERT_EQ(r.Bitmap.Width(), 40);
  ASSERT_EQ(r.Bitmap.Height(), 30);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(Packed(r.Bitmap.GetPixel24(x, 0)), table[pixels[size_t(x)]]) << x;
  EXPECT_EQ(Packed(r.Bitmap.GetPixel24(39, 29)), 0x102030u);
}

TEST(GIFRead, MissingDecoderAborts) {
  TGifRead r;
  r.Params.GIFLZWDecompress = [](platform::TStream&, int32_t, int32_t, bool, uint8_t*) {};
  r.Read(TGifFile(2, 1, {0, 0xFFFFFF}).Frame(0, 0, 2, 1, {0, 1}).End());
  EXPECT_TRUE(r.Aborting);
  EXPECT_TRUE(r.Bitmap.IsEmpty());
}

// --- writer ------------------------------------------------------------------

namespace {

struct TGifWrite : codec_samples::TWriteRun {
  std::vector<uint8_t> Write(TIEBitmap& B) {
    platform::TMemoryStream m;
    WriteGIFStream(m, B, Params, Rec);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
  }
};

void SetAlpha(TIEBitmap& B, int32_t X, int32_t Y, uint8_t A) {
  static_cast<uint8_t*>(B.GetAlphaChannel()->ScanLine(Y))[X] = A;
}

}  // namespace

// The header's packed byte, the graphic control, and no comment block without comments (an
// extension without data stops giflib's reader).
TEST(GIFWrite, FileLayout) {
  for (int32_t bits : {1, 8}) {
    SCOPED_TRACE(bits);
    TIEBitmap b(3, 2, ie24RGB);
    b.Fill(0);
    b.SetPixel24(1, 1, TRGB{255, 255, 255});
    TGifWrite w;
    w.Params.BitsPerSample = bits;
    w.Params.GIFDelayTime = 0x0102;
    w.Params.GIFAction = 1;
    w.Params.GIFXPos = 5;
    const std::vector<uint8_t> f = w.Write(b);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
    EXPECT_EQ(f[10], bits == 8 ? 0xF7 : 0x80);
    const size_t gce = 13 + 3 * (size_t(1) << bits);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + std::ptrdiff_t(gce), f.begin() + std::ptrdiff_t(gce + 7)),
              (std::vector<uint8_t>{0x21, 0xF9, 4, 1 << 2, 2, 1, f[gce + 6]}));
    EXPECT_EQ(f[gce + 8], 0x2C);
    EXPECT_EQ(f[gce + 9], 5);
    EXPECT_EQ(f.back(), 0x3B);
    EXPECT_NE(f[f.size() - 3], 0xFE);
  }
}

// Comment lines come back as written; a line longer than a sub-block continues in the next
// one, an empty line writes nothing.
TEST(GIFWrite, CommentsAndFieldsReadBack) {
  TIEBitmap b(4, 4, ie24RGB);
  b.Fill(0);
  TGifWrite w;
  w.Params.GIFComments->Add("caf\xC3\xA9");
  w.Params.GIFComments->Add("");
  w.Params.GIFComments->Add(std::string(300, 'x'));
  w.Params.GIFInterlaced = true;
  w.Params.GIFDelayTime = 55;
  TGifRead r;
  r.Read(w.Write(b));
  ASSERT_FALSE(r.Aborting);
  ASSERT_EQ(r.Params.GIFComments->Count(), 3);
  EXPECT_EQ((*r.Params.GIFComments)[0], "caf\xC3\xA9");
  EXPECT_EQ((*r.Params.GIFComments)[1], std::string(255, 'x'));
  EXPECT_EQ((*r.Params.GIFComments)[2], std::string(45, 'x'));
  EXPECT_TRUE(r.Params.GIFInterlaced);
  EXPECT_EQ(r.Params.GIFDelayTime, 55);
}

// Pictures of few colours come back exactly, in every source format and at several depths.
TEST(GIFWrite, RoundTrips) {
  TIEBitmap rgb(7, 5, ie24RGB);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) rgb.SetPixel24(x, y, TRGB{uint8_t(40 * (x % 3)), uint8_t(90 * (y % 2)), 200});
  TIEBitmap pal(7, 5, ie8p);
  for (int32_t i = 0; i < 4; ++i) pal.SetPaletteColor(i, TRGB{uint8_t(i * 60), 7, uint8_t(255 - i)});
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) static_cast<uint8_t*>(pal.ScanLine(y))[x] = uint8_t((x + y) % 4);
  TIEBitmap bw(9, 3, ie1g);
  for (int32_t y = 0; y < 3; ++y) static_cast<uint8_t*>(bw.ScanLine(y))[0] = 0xA5, static_cast<uint8_t*>(bw.ScanLine(y))[1] = 0x80;
  struct TCase {
    TIEBitmap* Source;
    int32_t Bits;
  };
  for (const TCase& c : {TCase{&rgb, 8}, TCase{&rgb, 3}, TCase{&pal, 2}, TCase{&pal, 8}, TCase{&bw, 1}, TCase{&bw, 8}}) {
    SCOPED_TRACE(std::to_string(c.Source->PixelFormat()) + " bits " + std::to_string(c.Bits));
    TGifWrite w;
    w.Params.BitsPerSample = c.Bits;
    TGifRead r;
    r.Read(w.Write(*c.Source));
    ASSERT_FALSE(r.Aborting);
    EXPECT_EQ(r.Params.BitsPerSample, c.Bits);
    for (int32_t y = 0; y < c.Source->Height(); ++y)
      for (int32_t x = 0; x < c.Source->Width(); ++x) {
        uint8_t want[3], got[3];
        codec_test::PixelRGB(*c.Source, x, y, want);
        codec_test::PixelRGB(r.Bitmap, x, y, got);
        ASSERT_EQ(std::memcmp(want, got, 3), 0) << x << "," << y;
      }
  }
}

// Alpha below 255 becomes the reserved last index; everything else keeps its colour.
TEST(GIFWrite, AlphaBecomesTheTransparentIndex) {
  TIEBitmap b(4, 2, ie24RGB);
  b.Fill(0);
  b.SetPixel24(0, 0, TRGB{255, 255, 255});
  b.SetPixel24(1, 0, TRGB{0, 0, 255});
  SetAlpha(b, 2, 0, 0);
  SetAlpha(b, 3, 1, 254);
  TGifWrite w;
  const std::vector<uint8_t> f = w.Write(b);
  EXPECT_TRUE(w.Params.GIFTransparent);
  const size_t gce = 13 + 768;
  EXPECT_EQ(f[gce + 3] & 1, 1);
  EXPECT_EQ(f[gce + 6], 255);
  TGifRead r;
  r.Read(f);
  ASSERT_NE(r.Mask, nullptr);
  EXPECT_EQ(r.Mask->GetPixel(2, 0), 0);
  EXPECT_EQ(r.Mask->GetPixel(3, 1), 0);
  EXPECT_EQ(r.Mask->GetPixel(0, 0), 255);
  EXPECT_EQ(Packed(r.Bitmap.GetPixel24(0, 0)), 0xFFFFFFu);
  EXPECT_EQ(Packed(r.Bitmap.GetPixel24(1, 0)), 0xFF0000u);
}

// A 1-bit image with alpha: white pixels stay white and opaque; only pixels with alpha below
// 255 are transparent (written with a third table entry).
TEST(GIFWrite, OneBitImageWithAlphaKeepsWhite) {
  TIEBitmap b(8, 1, ie1g);
  static_cast<uint8_t*>(b.ScanLine(0))[0] = 0xF0;  // four white, four black
  SetAlpha(b, 1, 0, 0);
  SetAlpha(b, 6, 0, 0);
  TGifWrite w;
  w.Params.BitsPerSample = 1;
  const std::vector<uint8_t> f = w.Write(b);
  EXPECT_EQ(f[10], 0x91);  // two bits
  TGifRead r;
  r.Read(f);
  ASSERT_FALSE(r.Aborting);
  ASSERT_NE(r.Mask, nullptr);
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(r.Mask->GetPixel(x, 0), (x == 1 || x == 6) ? 0 : 255) << x;
    if (x != 1 && x != 6) {
      EXPECT_EQ(Packed(r.Bitmap.GetPixel24(x, 0)), x < 4 ? 0xFFFFFFu : 0u) << x;
    }
  }
}

// With one bit, a red and blue picture becomes black (the darker colour) and white.
TEST(GIFWrite, TwoColoursToOneBit) {
  TIEBitmap b(2, 1, ie24RGB);
  b.SetPixel24(0, 0, TRGB{0, 0, 255});
  b.SetPixel24(1, 0, TRGB{255, 0, 0});
  TGifWrite w;
  w.Params.BitsPerSample = 1;
  TGifRead r;
  r.Read(w.Write(b));
  ASSERT_EQ(r.Bitmap.PixelFormat(), ie1g);
  EXPECT_EQ(static_cast<const uint8_t*>(r.Bitmap.ScanLine(0))[0] & 0xC0, 0x80);  // blue is darker
}

// A background or transparent colour that is not one of a few-colour picture's colours takes
// the nearest colour written (never 255: past a 4-entry table, or an unused black entry).
TEST(GIFWrite, BackgroundAndTransparentTakeTheNearestColourWritten) {
  TIEBitmap b(3, 1, ie24RGB);
  b.SetPixel24(0, 0, TRGB{0, 0, 200});   // red 200: index 0
  b.SetPixel24(1, 0, TRGB{0, 180, 0});   // green 180: index 1
  b.SetPixel24(2, 0, TRGB{220, 0, 0});   // blue 220: index 2
  struct TCase {
    int32_t Bits;
    TRGB Background, Transparent;
    uint8_t BackgroundIndex, TransparentIndex;
  };
  for (const TCase& c : {TCase{8, TRGB{0, 0, 0}, TRGB{0, 0, 0}, 1, 1},
                         TCase{2, TRGB{10, 10, 190}, TRGB{200, 10, 10}, 0, 2},
                         TCase{2, TRGB{0, 180, 0}, TRGB{0, 170, 5}, 1, 1}}) {
    SCOPED_TRACE(c.Bits);
    TGifWrite w;
    w.Params.BitsPerSample = c.Bits;
    w.Params.GIFBackground = c.Background;
    w.Params.GIFTranspColor = c.Transparent;
    w.Params.GIFTransparent = true;
    const std::vector<uint8_t> f = w.Write(b);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(f[11], c.BackgroundIndex);
    EXPECT_EQ(f[13 + 3 * (size_t(1) << c.Bits) + 6], c.TransparentIndex);
  }
}

TEST(GIFWrite, RefusesWhatItCannotWrite) {
  TIEBitmap b(2, 2, ie24RGB);
  b.Fill(0);
  TGifWrite noEncoder;
  noEncoder.Params.GIFLZWCompress = nullptr;
  TGifWrite empty;
  TIEBitmap none;
  const TGIFLZWCompressProc saved = DefGIFLZWCompress;
  DefGIFLZWCompress = nullptr;
  noEncoder.Write(b);
  DefGIFLZWCompress = saved;
  empty.Write(none);
  EXPECT_TRUE(noEncoder.Aborting);
  EXPECT_TRUE(empty.Aborting);
}

// A file cut while it is read (the stream still gives the length it had when opened, reads past
// the new end deliver nothing): every walk ends, at whatever byte the cut falls, and a cut
// before the frame asked for is complete is reported. ImageMagick's animation at every length,
// and a large frame of noise cut to a third.
TEST(GIFRead, FileCutWhileReadEndsTheWalk) {
  std::vector<uint8_t> noise(600 * 400);
  uint32_t seed = 11;
  for (uint8_t& p : noise) p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  std::vector<uint32_t> table(256);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(i * 0x010203);
  const std::vector<uint8_t> large =
      TGifFile(600, 400, table).Comment("noise").Frame(0, 0, 600, 400, noise, {}, 8).End();
  const std::vector<uint8_t> anim = codec_test::ReadAll(GifFixture("anim.gif"));
  struct TCase {
    const std::vector<uint8_t>* File;
    int64_t Left;
  };
  std::vector<TCase> cases = {{&large, int64_t(large.size() / 3)}};
  for (int64_t left = 0; left < int64_t(anim.size()); ++left) cases.push_back({&anim, left});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left);
    for (int32_t index = 0; index < 3; ++index) {
      testing_support::TShrunkStream s(*c.File, c.Left);
      TGifRead r;
      r.Params.GIFImageIndex = index;
      ASSERT_NO_THROW(ReadGIFStream(s, r.Bitmap, r.Frames, r.Params, r.Rec, false, r.Mask, false));
      if (c.Left <= 40) {
        EXPECT_TRUE(r.Aborting);
      }
    }
    testing_support::TShrunkStream s(*c.File, c.Left);
    TGifRead r;
    r.Params.ImageIndex = 2;
    ASSERT_NO_THROW(IEReadComposedGIF(s, r.Bitmap, r.Params, r.Rec));
    if (c.File == &large) {
      EXPECT_TRUE(r.Aborting);
    }
  }
}
