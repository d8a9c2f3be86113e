// Where a load leaves the stream and what a save leaves before its position, for the formats
// whose data mark their own end (DCX, JPEG 2000 files and code streams, JPEG, TGA, icons): a
// picture written after other bytes keeps them, and two pictures written one after the other
// load one after the other, each load stopping at its picture's end. Also files cut short
// (PCX palettes), and the icon writer's sizes and grey levels. All through the component's
// public calls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// W x H of smooth colours (the lossy coders keep them close), shifted by Tint.
std::unique_ptr<TIEBitmap> Picture(int32_t W, int32_t H, int32_t Tint) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      b->SetPixel24(x, y, TRGB{uint8_t(x * 200 / W + Tint), uint8_t(y * 200 / H), uint8_t(Tint * 2)});
  return b;
}

// Mean difference per channel of two pictures of the same size; -1 when the sizes differ.
double MeanDifference(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Width() < 1) return -1;
  int64_t sum = 0;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x) {
      const TRGB a = A.GetPixel24(x, y), b = B.GetPixel24(x, y);
      sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  return double(sum) / (3.0 * A.Width() * A.Height());
}

struct TFormatCase {
  TIEFileType Type;
  double Tolerance;  // mean difference allowed per channel
  std::function<void(TIOParamsVals&, TIEBitmap&)> Setup;
};

// An icon holds its picture at the size asked and at a smaller one, so that its directory
// reaches past the image a load reads.
void TwoIconSizes(TIOParamsVals& P, TIEBitmap& B) {
  P.ICOSizes = {};
  P.ICOSizes[0] = {B.Width(), B.Height()};
  P.ICOSizes[1] = {8, 8};
  P.ICOBitCount[0] = 24;
  P.ICOBitCount[1] = 24;
}

// A page of 256 colours ends with its palette: the last page of a file followed by another.
void PalettePages(TIOParamsVals& P, TIEBitmap&) {
  P.BitsPerSample = 8;
  P.SamplesPerPixel = 1;
}

const TFormatCase KFormats[] = {
    {ioDCX, 0, nullptr},
    {ioDCX, 8, PalettePages},
    {ioJP2, 0, nullptr},
    {ioJ2K, 0, nullptr},
    {ioJPEG, 6, nullptr},
    {ioTGA, 0, [](TIOParamsVals& P, TIEBitmap&) { P.TGAAuthor = "author"; }},
    {ioICO, 0, TwoIconSizes},
};

std::string NameOf(TIEFileType Type) { return IEFileFormatGetExt(Type, 0); }

void Save(platform::TStream& S, TIEBitmap& B, const TFormatCase& C) {
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Assign(&B));
  if (C.Setup) C.Setup(io.Params(), *io.IEBitmap());
  io.SaveToStream(S, C.Type);
  ASSERT_FALSE(io.Aborting) << NameOf(C.Type);
}

}  // namespace

// The layers file keeps its layer images as blocks of a format inside its own stream: two
// pictures saved after some leading bytes load back in turn, by their format and by content.
TEST(ImageEnd, TwoPicturesAfterOtherBytesLoadInTurn) {
  const std::vector<uint8_t> lead = {'L', 'Y', 'R', 0, 7, 7, 7};
  std::unique_ptr<TIEBitmap> first = Picture(37, 23, 10), second = Picture(19, 29, 40);
  for (const TFormatCase& c : KFormats) [&] {
    SCOPED_TRACE(NameOf(c.Type));
    platform::TMemoryStream m;
    m.WriteBuffer(lead.data(), int64_t(lead.size()));
    Save(m, *first, c);
    const int64_t firstEnd = m.Position();
    Save(m, *second, c);
    const int64_t secondEnd = m.Position();
    ASSERT_EQ(m.Size(), secondEnd);
    ASSERT_GT(firstEnd, int64_t(lead.size()));
    EXPECT_EQ(std::memcmp(m.Memory(), lead.data(), lead.size()), 0) << "the leading bytes were changed";
    for (const bool byContent : {false, true}) {
      SCOPED_TRACE(byContent ? "by content" : "by format");
      m.SetPosition(int64_t(lead.size()));
      TVoradIrIO io(nullptr);
      for (TIEBitmap* want : {first.get(), second.get()}) {
        if (byContent)
          io.LoadFromStream(m);
        else
          io.LoadFromStreamFormat(m, c.Type);
        ASSERT_FALSE(io.Aborting) << (want == first.get() ? "first" : "second");
        const double d = MeanDifference(*want, *io.IEBitmap());
        EXPECT_GE(d, 0) << io.IEBitmap()->Width() << "x" << io.IEBitmap()->Height();
        EXPECT_LE(d, c.Tolerance);
        EXPECT_EQ(m.Position(), want == first.get() ? firstEnd : secondEnd);
      }
    }
  }();
}

// A TGA's extension area (its author) is the one after its own pixels, not the one at the
// end of the stream, which belongs to the picture after it.
TEST(ImageEnd, TgaExtensionAreaIsItsOwn) {
  platform::TMemoryStream m;
  std::unique_ptr<TIEBitmap> p = Picture(5, 4, 0);
  for (const char* author : {"first", "second"}) {
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(p.get()));
    io.Params().TGAAuthor = author;
    io.SaveToStream(m, ioTGA);
  }
  m.SetPosition(0);
  TVoradIrIO io(nullptr);
  for (const char* author : {"first", "second"}) {
    io.LoadFromStreamFormat(m, ioTGA);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params().TGAAuthor, author);
  }
}

// A DCX saved where another lies after other bytes replaces it, and only it: the bytes before
// stay, and the stream ends with the new file.
TEST(ImageEnd, DcxSavedOverAnotherKeepsWhatLiesBefore) {
  const std::vector<uint8_t> lead(9, 0xA5);
  std::unique_ptr<TIEBitmap> a = Picture(6, 5, 0), b = Picture(4, 3, 50);
  platform::TMemoryStream alone;
  {
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(b.get()));
    io.SaveToStream(alone, ioDCX);
  }
  platform::TMemoryStream m;
  m.WriteBuffer(lead.data(), int64_t(lead.size()));
  for (TIEBitmap* p : {a.get(), b.get()}) {
    m.SetPosition(int64_t(lead.size()));
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(p));
    io.SaveToStream(m, ioDCX);
    ASSERT_FALSE(io.Aborting);
  }
  EXPECT_EQ(std::memcmp(m.Memory(), lead.data(), lead.size()), 0);
  ASSERT_EQ(m.Size(), int64_t(lead.size()) + alone.Size());
  EXPECT_EQ(std::memcmp(m.Memory() + lead.size(), alone.Memory(), size_t(alone.Size())), 0);
  m.SetPosition(int64_t(lead.size()));
  TVoradIrIO io(nullptr);
  io.LoadFromStreamFormat(m, ioDCX);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(MeanDifference(*b, *io.IEBitmap()), 0);
  EXPECT_EQ(m.Position(), m.Size());
}

// A PCX file cut short is flagged, also when what is left still holds every row: the palette
// at its end is then cut or missing.
TEST(ImageEnd, CutPcxIsFlagged) {
  for (const char* file : {"detect/sample.pcx", "pcx/im_8bit.pcx", "pcx/pbm_8bit.pcx", "pcx/im_24bit.pcx"}) {
    platform::TMemoryStream whole;
    whole.LoadFromFile(testing_support::FixturePath(std::string("imaging/") + file));
    const int64_t size = whole.Size();
    for (const int64_t left : {size - 1, size - 768, size * 3 / 4, size / 2, size / 4}) {
      TVoradIrIO io(nullptr);
      io.LoadFromBuffer(whole.Memory(), left, ioPCX);
      EXPECT_TRUE(io.Aborting) << file << " cut to " << left << " of " << size;
    }
    TVoradIrIO io(nullptr);
    io.LoadFromBuffer(whole.Memory(), size, ioPCX);
    EXPECT_FALSE(io.Aborting) << file;
  }
}

// Icons are at most 256 pixels a side: a larger size is refused, nothing written, rather than
// written smaller than asked.
TEST(ImageEnd, IconSizesPastTheFormatAreRefused) {
  struct TCase {
    int32_t W, H;
    bool Written;
  };
  for (const TCase& c : {TCase{1000, 3, false}, TCase{3, 257, false}, TCase{256, 256, true}, TCase{1, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    std::unique_ptr<TIEBitmap> p = Picture(c.W, c.H, 0);
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(p.get()));
    io.Params().ICOSizes = {};
    io.Params().ICOSizes[0] = {c.W, c.H};
    io.Params().ICOBitCount[0] = 24;
    platform::TMemoryStream m;
    io.SaveToStream(m, ioICO);
    EXPECT_EQ(io.Aborting, !c.Written);
    if (!c.Written) {
      EXPECT_EQ(m.Size(), 0);
      continue;
    }
    m.SetPosition(0);
    TVoradIrIO back(nullptr);
    back.LoadFromStreamFormat(m, ioICO);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(MeanDifference(*p, *back.IEBitmap()), 0);
  }
}

// Grey pictures come back with the levels they had, at every bit count that holds them: 24
// and 32 bits all 256 levels, the palettes of 8 and 4 bits (one entry kept for transparency)
// a picture of as many levels as they hold.
TEST(ImageEnd, IconKeepsGreyLevels) {
  struct TCase {
    int32_t Bits, Levels;
  };
  for (const TCase& c : {TCase{24, 256}, TCase{32, 256}, TCase{8, 255}, TCase{8, 16}, TCase{4, 15}}) {
    SCOPED_TRACE(std::to_string(c.Bits) + " bits, " + std::to_string(c.Levels) + " levels");
    TIEBitmap grey(16, 16, ie8g);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x)
        static_cast<uint8_t*>(grey.ScanLine(y))[x] = uint8_t((y * 16 + x) % c.Levels * 255 / (c.Levels - 1) / 2 + 5);
    TIEBitmap want;
    EXPECT_TRUE(want.Assign(&grey));
    EXPECT_TRUE(want.ConvertToPixelFormat(ie24RGB));
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Assign(&grey));
    io.Params().ICOSizes = {};
    io.Params().ICOSizes[0] = {16, 16};
    io.Params().ICOBitCount[0] = c.Bits;
    platform::TMemoryStream m;
    io.SaveToStream(m, ioICO);
    ASSERT_FALSE(io.Aborting);
    m.SetPosition(0);
    TVoradIrIO back(nullptr);
    back.LoadFromStreamFormat(m, ioICO);
    ASSERT_FALSE(back.Aborting);
    EXPECT_EQ(MeanDifference(want, *back.IEBitmap()), 0);
    EXPECT_EQ(back.IEBitmap()->GetPixel24(0, 0).r, 5);
  }
}
