// An image given a size while it has no pixels (its allocation refused, or its pixels freed,
// then SetWidth and SetHeight) keeps the size fields and its pixel format but has no rows.
// Every public caller sees that one way: IsEmpty is True and ScanLine gives nil for every row,
// and the readers of pixels take it as no pixels (they read and wrote the rows it did not have).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/convert/ie_median_cut.h"
#include "imaging/core/convert/ie_neural_quant.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/convert/ie_threshold.h"
#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_mask.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {

enum class TWay { Freed, Refused };

const char* WayName(TWay w) { return w == TWay::Freed ? "pixels freed" : "allocation refused"; }

// 100 x 80 without rows. A GUI-bitmap image refuses a size beyond the machine's memory once it
// has worked out its rows, before it makes a bitmap.
std::unique_ptr<TIEBitmap> Rowless(TWay Way, TIEPixelFormat Format) {
  auto b = std::make_unique<TIEBitmap>();
  if (Way == TWay::Freed) {
    EXPECT_TRUE(b->Allocate(8, 8, Format));
    b->FreeImage(true);
  } else {
    EXPECT_TRUE(b->SetLocation(ieTBitmap));
    EXPECT_FALSE(b->Allocate(1 << 24, 1 << 20, Format));
  }
  EXPECT_TRUE(b->SetWidth(100));
  EXPECT_TRUE(b->SetHeight(80));
  return b;
}

struct TCase {
  TWay Way;
  TIEPixelFormat Format;
  std::string Name() const { return std::string(WayName(Way)) + ", format " + std::to_string(int(Format)); }
};

std::vector<TCase> Cases() {
  std::vector<TCase> out;
  for (TIEPixelFormat pf : AllFormats()) out.push_back({TWay::Freed, pf});
  for (TIEPixelFormat pf : AllFormats()) out.push_back({TWay::Refused, pf});
  return out;
}

TEST(BitmapRowless, IsEmptyAndNoRows) {
  for (const TCase& c : Cases()) {
    auto b = Rowless(c.Way, c.Format);
    EXPECT_EQ(b->Width(), 100) << c.Name();
    EXPECT_EQ(b->Height(), 80) << c.Name();
    EXPECT_EQ(b->PixelFormat(), c.Format) << c.Name();
    EXPECT_TRUE(b->IsEmpty()) << c.Name();
    EXPECT_EQ(b->RowLen(), 0) << c.Name();
    EXPECT_EQ(b->ScanLine(0), nullptr) << c.Name();
    EXPECT_EQ(b->ScanLine(79), nullptr) << c.Name();
    EXPECT_EQ(b->MapScanLine(0), nullptr) << c.Name();
    // Given pixels again, it is an image like any other.
    ASSERT_TRUE(b->Allocate(3, 2, ie24RGB)) << c.Name();
    EXPECT_FALSE(b->IsEmpty()) << c.Name();
    EXPECT_NE(b->ScanLine(1), nullptr) << c.Name();
  }
}

// What the raw writer makes of an image without pixels (never given any, or freed) it reads back
// as such an image; its header also passes the layers reader's size check. A record declaring no
// pixels but an alpha channel is refused.
TEST(BitmapRowless, RawStreamOfNoPixelsReadsBack) {
  for (int way = 0; way < 3; ++way) {
    TIEBitmap b;
    if (way > 0) {
      EXPECT_TRUE(b.Allocate(4, 4, ie8g));
    }
    if (way > 1) b.FreeImage(true);
    platform::TMemoryStream m;
    b.SaveRawToStream(nullptr, &m);
    int32_t w = -1, h = -1;
    EXPECT_GE(TIEBitmap::RawStreamMaxLength(m.Memory(), m.Size(), w, h), 0) << way;
    m.SetPosition(0);
    TIEBitmap back;
    const bool loaded = back.LoadRawFromStream(nullptr, &m);
    if (way == 1) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(back.Width(), 4);
      continue;
    }
    EXPECT_TRUE(loaded) << way;
    EXPECT_TRUE(back.IsEmpty()) << way;
    EXPECT_EQ(m.Position(), m.Size()) << way;
    // The alpha flag is the last byte: set, the record is refused.
    m.Memory()[m.Size() - 1] = 1;
    m.SetPosition(0);
    EXPECT_FALSE(back.LoadRawFromStream(nullptr, &m)) << way;
  }
}

// A size below 0 is no image's size: an image without pixels refuses it as one with pixels does
// (it took -2^31, and the stretch's clipping then subtracted past the 32-bit range).
TEST(BitmapRowless, SizesBelowZeroAreRefused) {
  for (int way = 0; way < 2; ++way) {
    TIEBitmap b;
    if (way == 1) {
      EXPECT_TRUE(b.Allocate(4, 4, ie24RGB));
      b.FreeImage(true);
    }
    for (int32_t v : {-1, INT32_MIN}) {
      EXPECT_FALSE(b.SetWidth(v)) << way << " " << v;
      EXPECT_FALSE(b.SetHeight(v)) << way << " " << v;
      EXPECT_EQ(b.Width(), 0);
      EXPECT_EQ(b.Height(), 0);
    }
    EXPECT_TRUE(b.SetHeight(7));
    EXPECT_EQ(b.Height(), 7);
  }
  TIEBitmap dest(5, 5, ie24RGB), src(3, 3, ie24RGB);
  dest.FreeImage(true);
  EXPECT_TRUE(dest.SetWidth(5));
  EXPECT_FALSE(dest.SetHeight(INT32_MIN));
  src.StretchRectTo(&dest, nullptr, 0, 0, 5, 5, 0, 0, 3, 3, false, false, 255, rfNone, 0);
  EXPECT_TRUE(dest.IsEmpty());
}

// An allocation at the very size and format the fields claim makes the rows: it is not taken
// for one the image already has (Allocate answered True and left the image without pixels).
TEST(BitmapRowless, AllocatingTheSizeItClaimsGivesItRows) {
  for (TIEPixelFormat pf : AllFormats()) {
    auto b = Rowless(TWay::Freed, pf);
    ASSERT_TRUE(b->Allocate(100, 80, pf)) << int(pf);
    EXPECT_FALSE(b->IsEmpty()) << int(pf);
    EXPECT_NE(b->ScanLine(79), nullptr) << int(pf);
    EXPECT_GT(b->RowLen(), 0) << int(pf);
  }
}

// Per-pixel access reads black (and opaque alpha) and writes nothing.
TEST(BitmapRowless, PixelAccessorsReadNothingAndWriteNothing) {
  for (const TCase& c : Cases()) {
    auto b = Rowless(c.Way, c.Format);
    TRGB rgb{1, 2, 3};
    b->GetPixelRGB(5, 5, rgb);
    EXPECT_TRUE(rgb == TRGB({0, 0, 0})) << c.Name();
    EXPECT_EQ(b->GetPixel8(5, 5), 0) << c.Name();
    EXPECT_EQ(b->GetPixel16(5, 5), 0) << c.Name();
    EXPECT_EQ(b->GetPixelFloat(5, 5), 0.0f) << c.Name();
    EXPECT_TRUE(b->GetPixel24(5, 5) == TRGB({0, 0, 0})) << c.Name();
    EXPECT_EQ(b->GetPixel32(5, 5), 0u) << c.Name();
    const TRGB48 p48 = b->GetPixel48(5, 5);
    EXPECT_EQ(p48.r | p48.g | p48.b, 0) << c.Name();
    EXPECT_EQ(b->GetRGBPixelPtr(5, 5), nullptr) << c.Name();
    EXPECT_EQ(b->GetAlphaValue(5, 5), 255) << c.Name();
    b->SetPixel8(5, 5, 7);
    b->SetPixel16(5, 5, 7);
    b->SetPixelFloat(5, 5, 0.5f);
    b->SetPixel24(5, 5, TRGB{7, 7, 7});
    b->SetPixel32(5, 5, 7);
    b->SetPixel48(5, 5, TRGB48{7, 7, 7});
    EXPECT_TRUE(b->IsEmpty()) << c.Name();
  }
}

// The routines that go through every pixel of an image take a rowless one as no pixels.
TEST(BitmapRowless, WholeImageReadersTakeItAsNoPixels) {
  struct TReader {
    const char* Name;
    std::function<void(TIEBitmap&)> Run;
  };
  const TReader readers[] = {
      {"CopyToTIEMask",
       [](TIEBitmap& b) {
         TIEMask mask;
         mask.AllocateBits(4, 3, 8);
         mask.SetPixel(1, 1, 200);
         b.CopyToTIEMask(&mask);
         // The mask is left as it was: there is nothing to copy into it.
         EXPECT_EQ(mask.Width(), 4);
         EXPECT_EQ(mask.GetPixel(1, 1), 200);
       }},
      {"SaveRawToStream",
       [](TIEBitmap& b) {
         b.GetAlphaChannel();
         platform::TMemoryStream m;
         b.SaveRawToStream(nullptr, &m);
         // Written as an image of no pixels, and read back as one (over an image with pixels
         // and alpha, which it replaces).
         m.SetPosition(0);
         TIEBitmap back;
         EXPECT_TRUE(back.Allocate(5, 5, ie24RGB));
         back.GetAlphaChannel();
         EXPECT_TRUE(back.LoadRawFromStream(nullptr, &m));
         EXPECT_TRUE(back.IsEmpty());
         EXPECT_EQ(back.Width(), 0);
         EXPECT_FALSE(back.HasAlphaChannel());
         std::vector<uint8_t> buffer(size_t(m.Size()) + 64, 0xCD);
         b.SaveRawToStream(buffer.data(), nullptr);
         EXPECT_EQ(buffer[size_t(m.Size())], 0xCD);
       }},
      {"TIEQuantizer",
       [](TIEBitmap& b) {
         std::vector<TRGB> map(256);
         TIEQuantizer q(b, map.data(), 256);
         const int32_t i = q.RGBIndex(TRGB{9, 9, 9});
         EXPECT_GE(i, -1);
         EXPECT_LE(i, 256);
       }},
      {"median cut",
       [](TIEBitmap& b) {
         std::vector<TRGB> map(16);
         if (b.PixelFormat() == ie24RGB) {
           EXPECT_EQ(IEMedianCutIndex(*IEMedianCutCreate(b, map.data(), 16), 0), 0);
         }
       }},
      {"neural quantizer",
       [](TIEBitmap& b) {
         std::vector<TRGB> map(16);
         if (b.PixelFormat() == ie24RGB) IENeuQuantCreate(b, map.data(), 16, -1);
       }},
      {"IEThresholdTo1Bit",
       [](TIEBitmap& b) {
         TIEBitmap target;
         ASSERT_TRUE(target.Allocate(100, 80, ie1g));
         target.Fill(255);
         EXPECT_FALSE(IEThresholdTo1Bit(b, target, -1, TIEProgressRec()));
         EXPECT_FALSE(IEThresholdTo1Bit(b, target, -2, TIEProgressRec()));
         EXPECT_EQ(target.GetPixel8(0, 0), 255);
       }},
      {"IEAverageColor, IEGrayHistogram",
       [](TIEBitmap& b) {
         int32_t r = -1, g = -1, bl = -1;
         IEAverageColor(b, r, g, bl);
         std::vector<int32_t> counts(256, 0);
         IEGrayHistogram(b, counts.data());
         for (int32_t n : counts) EXPECT_EQ(n, 0);
       }},
      {"_CopyBitmaptoDIBEx", [](TIEBitmap& b) { EXPECT_TRUE(_CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 72, 72).empty()); }},
      {"CopyThroughMask",
       [](TIEBitmap& b) {
         TIEMask mask;
         mask.AllocateBits(100, 80, 8);
         mask.Fill(255);
         TIEBitmap full;
         ASSERT_TRUE(full.Allocate(100, 80, b.PixelFormat()));
         full.Fill(0);
         mask.CopyThroughMask(b, full, true, false, false);
         mask.CopyThroughMask(full, b, true, false, false);
         mask.CopyAlphaThroughMask(b, full, false, false);
         EXPECT_TRUE(full.IsAllZero());
       }},
      {"ConvertPixelsFrom",
       [](TIEBitmap& b) {
         TIEBitmap full;
         ASSERT_TRUE(full.Allocate(100, 80, ie24RGB));
         full.Fill(0x102030);
         EXPECT_FALSE(full.ConvertPixelsFrom(b));
         EXPECT_FALSE(b.ConvertPixelsFrom(full));
         EXPECT_TRUE(full.GetPixel24(99, 79) == TRGB({0x10, 0x20, 0x30}));
       }},
      {"Assign and AssignImage from it",
       [](TIEBitmap& b) {
         TIEBitmap copy, image;
         EXPECT_TRUE(copy.Assign(&b));
         EXPECT_TRUE(copy.IsEmpty());
         ASSERT_TRUE(image.Allocate(4, 4, ie8g));
         EXPECT_FALSE(image.AssignImage(&b));
         EXPECT_EQ(image.Width(), 4);
       }},
      {"copies and moves",
       [](TIEBitmap& b) {
         TIEBitmap full;
         ASSERT_TRUE(full.Allocate(100, 80, b.PixelFormat()));
         full.Fill(0);
         b.CopyRectTo(&full, 0, 0, 100, 80, 0, 0);
         full.CopyRectTo(&b, 0, 0, 100, 80, 0, 0);
         b.MergeAlphaRectTo(&full, 0, 0, 100, 80, 0, 0);
         EXPECT_TRUE(b.MoveRect(0, 0, 50, 40, 10, 10, true, 0));
         EXPECT_TRUE(full.IsAllZero());
       }},
      {"conversions",
       [](TIEBitmap& b) {
         for (TIEPixelFormat to : AllFormats()) {
           // Only the format field changes (True), or a GUI-library bitmap refuses a format it
           // cannot hold (False): either way no row is read.
           static_cast<void>(b.ConvertToPixelFormat(to));
           EXPECT_TRUE(b.IsEmpty());
         }
       }},
      {"tests of every pixel",
       [](TIEBitmap& b) {
         b.SyncFull();
         EXPECT_FALSE(b.Full);
         EXPECT_TRUE(b.IsAllZero());
         EXPECT_TRUE(b.IsGrayScale());
       }},
  };
  for (const TReader& reader : readers)
    for (const TCase& c : Cases()) {
      SCOPED_TRACE(std::string(reader.Name) + ", " + c.Name());
      auto b = Rowless(c.Way, c.Format);
      reader.Run(*b);
      EXPECT_TRUE(b->IsEmpty());
    }
}

// A new canvas around an image without pixels is all new area: the background, nothing kept.
TEST(BitmapRowless, ResizeCanvasMakesABackgroundImage) {
  int32_t made = 0;
  for (const TCase& c : Cases()) {
    auto b = Rowless(c.Way, c.Format);
    if (!b->ResizeCanvas(7, 5, 0, 255, 1, 1)) continue;  // a format the storage cannot hold
    ++made;
    ASSERT_FALSE(b->IsEmpty()) << c.Name();
    EXPECT_EQ(b->Width(), 7) << c.Name();
    EXPECT_TRUE(b->IsAllZero()) << c.Name();
  }
  EXPECT_GT(made, 10);
}

}  // namespace
