// The alpha channel keeps its image's size and its one byte a pixel through every change of
// the image (assigning a picture of another size, wrapping or resizing a GUI bitmap, handing
// in an alpha of another size or format), so that the routines that read it never read past
// it; and an image assigned from one of its own parts, or from a wrapper of its own rows,
// reads them before it lets them go.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {

using Pixels = std::vector<std::vector<uint8_t>>;

Pixels Snapshot(TIEBitmap& b) {
  Pixels p;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) p.push_back(GetBytes(b, x, y));
  return p;
}

uint8_t AlphaAt(int32_t x, int32_t y) { return uint8_t(x * 29 + y * 53 + 3); }

// A W x H 24-bit picture with an alpha channel that tells its pixels apart.
std::unique_ptr<TIEBitmap> WithAlpha(Storage s, int32_t w, int32_t h) {
  auto b = NewImage(s, w, h, ie24RGB);
  FillPattern(*b);
  TIEBitmap* a = b->GetAlphaChannel();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) a->SetPixel8(x, y, AlphaAt(x, y));
  a->Full = false;
  return b;
}

// The alpha an image of the old size has after its picture became w x h: the old values where
// both sizes reach, opaque elsewhere.
void ExpectFollowedAlpha(TIEBitmap& b, int32_t oldW, int32_t oldH, const std::string& what) {
  ASSERT_TRUE(b.HasAlphaChannel()) << what;
  TIEBitmap* a = b.GetAlphaChannel();
  ASSERT_EQ(a->Width(), b.Width()) << what;
  ASSERT_EQ(a->Height(), b.Height()) << what;
  ASSERT_EQ(a->PixelFormat(), ie8g) << what;
  EXPECT_TRUE(a->IsAlpha);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      ASSERT_EQ(a->GetPixel8(x, y), x < oldW && y < oldH ? AlphaAt(x, y) : 255) << what << " at " << x << "," << y;
}

class BitmapAlpha : public testing::Test {
protected:
  void SetUp() override {
    FOldTemp = IETempDirectory;
    IETempDirectory = FTemp.Path() + "/";
  }
  void TearDown() override { IETempDirectory = FOldTemp; }

private:
  testing_support::TempDir FTemp;
  std::string FOldTemp;
};

}  // namespace

// AssignImage keeps the alpha channel, and it follows the new size: the readers of the alpha
// (merging it away, drawing with it, copying it through a mask) see one byte for each pixel.
TEST_F(BitmapAlpha, AssignImageToAnotherSizeTakesTheAlphaAlong) {
  const int32_t sizes[][2] = {{40, 30}, {4, 3}, {20, 2}, {3, 20}};
  for (Storage where : {Storage::Memory, Storage::File})
    for (const auto& sz : sizes) {
      const std::string what = std::string(StorageName(where)) + " " + std::to_string(sz[0]) + "x" + std::to_string(sz[1]);
      auto source = NewImage(where, sz[0], sz[1], ie24RGB);
      FillPattern(*source, 5);
      auto b = WithAlpha(where, 10, 8);
      EXPECT_TRUE(b->AssignImage(source.get()));
      ASSERT_EQ(Snapshot(*b), Snapshot(*source)) << what;
      ExpectFollowedAlpha(*b, 10, 8, what);
      const Pixels alpha = Snapshot(*b->GetAlphaChannel());

      // Drawn onto a 24-bit picture, the alpha goes along pixel for pixel.
      auto drawn = NewImage(Storage::Memory, sz[0], sz[1], ie24RGB);
      b->CopyRectWithAlphaTo(drawn.get(), 0, 0, 255, rfNone, 0, 0, sz[0], sz[1], sz[0], sz[1]);
      EXPECT_EQ(Snapshot(*drawn->GetAlphaChannel()), alpha) << what;

      // Copied through a mask that selects everything, the same.
      TIEMask m;
      m.AllocateBits(sz[0], sz[1], 1);
      m.Fill(255);
      m.SyncBoundingBox();
      auto through = NewImage(Storage::Memory, sz[0], sz[1], ie24RGB);
      m.CopyThroughMask(*b, *through, true, false, false);
      EXPECT_EQ(Snapshot(*through->GetAlphaChannel()), alpha) << what;

      // Merged into white: c + floor((p - c) * a / 256) for each channel.
      const Pixels before = Snapshot(*b);
      b->RemoveAlphaChannel(true, 0xFFFFFF);
      EXPECT_FALSE(b->HasAlphaChannel());
      const Pixels merged = Snapshot(*b);
      for (size_t i = 0; i < merged.size(); ++i)
        for (size_t k = 0; k < 3; ++k) {
          const int32_t p = before[i][k], a = alpha[i][0];
          ASSERT_EQ(merged[i][k], 255 + (((p - 255) * a) >> 8)) << what << " pixel " << i;
        }
    }
}

// Resizing a wrapped GUI bitmap, or wrapping another of a different size, takes the alpha
// along (the design reallocated it on a resize, left undefined, here transparent).
TEST_F(BitmapAlpha, GUIBitmapOfAnotherSizeTakesTheAlphaAlong) {
  platform::TBitmap first, second;
  first.SetPixelFormat(platform::TPixelFormat::pf24bit);
  first.SetSize(10, 8);
  second.SetPixelFormat(platform::TPixelFormat::pf24bit);
  second.SetSize(16, 5);
  TIEBitmap b;
  b.WrapTBitmap(&first, false);
  TIEBitmap* a = b.GetAlphaChannel();
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) a->SetPixel8(x, y, AlphaAt(x, y));
  b.WrapTBitmap(&second, false);
  ExpectFollowedAlpha(b, 10, 8, "wrapped 16x5");
  EXPECT_EQ(b.GetAlphaChannel(), a);  // the same object: callers keep it

  first.SetSize(7, 12);
  b.WrapTBitmap(&first, false);
  ExpectFollowedAlpha(b, 10, 5, "wrapped 7x12");
  first.SetSize(12, 3);  // resized behind the image's back
  EXPECT_EQ(b.Width(), 12);
  ExpectFollowedAlpha(b, 7, 3, "resized to 12x3");
}

// An alpha channel handed in at another size, or changed to another size or format through
// its pointer, is brought back to the image's size and to one grey byte a pixel before it is
// read (a 1-bit alpha had rows an eighth of what the readers take).
TEST_F(BitmapAlpha, AlphaOfAnotherSizeOrFormatIsFittedBeforeItIsRead) {
  for (Storage where : {Storage::Memory, Storage::File}) {
    auto b = NewImage(where, 9, 6, ie24RGB);
    auto handed = NewImage(where, 4, 3, ie8g);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) handed->SetPixel8(x, y, AlphaAt(x, y));
    TIEBitmap* a = handed.release();
    b->SetAlphaChannelRef(a);
    ExpectFollowedAlpha(*b, 4, 3, StorageName(where));
    EXPECT_EQ(b->GetAlphaChannel(), a);

    auto bits = NewImage(where, 9, 6, ie1g);
    FillPattern(*bits);
    EXPECT_TRUE(b->GetAlphaChannel()->Assign(bits.get()));
    TIEBitmap* fitted = b->GetAlphaChannel();
    ASSERT_EQ(fitted->PixelFormat(), ie8g);
    ASSERT_EQ(fitted->Width(), 9);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 9; ++x)
        ASSERT_EQ(fitted->GetPixel8(x, y), Pattern(ie1g, x, y)[0] ? 255 : 0) << x << "," << y;
    b->RemoveAlphaChannel(true, 0);
  }
}

// An image assigned from its own alpha channel, or its alpha from the image, or an image from
// another wrapper of the same GUI bitmap: the pixels read are the ones it had.
TEST_F(BitmapAlpha, AssigningFromAnOwnPart) {
  enum Case { AssignFromAlpha, AssignImageFromAlpha, AlphaFromImage, AlphaImageFromImage };
  for (Storage where : {Storage::Memory, Storage::File})
    for (Case c : {AssignFromAlpha, AssignImageFromAlpha, AlphaFromImage, AlphaImageFromImage}) {
      const std::string what = std::string(StorageName(where)) + " case " + std::to_string(int(c));
      auto b = NewImage(where, 7, 5, ie8g);
      FillPattern(*b);
      TIEBitmap* a = b->GetAlphaChannel();
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) a->SetPixel8(x, y, AlphaAt(x, y));
      const Pixels pixels = Snapshot(*b), alpha = Snapshot(*a);
      switch (c) {
        case AssignFromAlpha:
          EXPECT_TRUE(b->Assign(a));
          EXPECT_EQ(Snapshot(*b), alpha) << what;
          EXPECT_FALSE(b->HasAlphaChannel()) << what;  // the source had none
          break;
        case AssignImageFromAlpha:
          EXPECT_TRUE(b->AssignImage(a));
          EXPECT_EQ(Snapshot(*b), alpha) << what;
          ASSERT_TRUE(b->HasAlphaChannel()) << what;
          EXPECT_EQ(Snapshot(*b->GetAlphaChannel()), alpha) << what;
          break;
        case AlphaFromImage:
        case AlphaImageFromImage:
          if (c == AlphaFromImage)
            EXPECT_TRUE(a->Assign(b.get()));
          else
            EXPECT_TRUE(a->AssignImage(b.get()));
          EXPECT_EQ(Snapshot(*b), pixels) << what;
          EXPECT_EQ(Snapshot(*b->GetAlphaChannel()), pixels) << what;
          break;
      }
      b->RemoveAlphaChannel(true, 0);
    }

  // Two wrappers of one GUI bitmap: making the storage anew must not free the rows being read.
  for (bool image : {false, true}) {
    platform::TBitmap bmp;
    bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
    bmp.SetSize(12, 9);
    TIEBitmap one, two;
    one.WrapTBitmap(&bmp, false);
    two.WrapTBitmap(&bmp, false);
    FillPattern(two);
    const Pixels before = Snapshot(two);
    if (image)
      EXPECT_TRUE(one.AssignImage(&two));
    else
      EXPECT_TRUE(one.Assign(&two));
    EXPECT_EQ(Snapshot(one), before) << image;
    EXPECT_EQ(Snapshot(two), before) << image;
    EXPECT_EQ(one.GetTBitmap(), &bmp);
  }
}

// An alpha channel given a width and a height while it had no pixels keeps those fields without
// rows; an image that then wraps a GUI bitmap of that size or another gives its readers a
// channel with rows (they read the rows it did not have, or copied from them to fit it).
// An image handed over as an alpha channel may bring a channel of its own, which is no part of
// the alpha picture: a copy of the channel takes its levels alone (it read that channel's
// channel through a nil pointer).
TEST_F(BitmapAlpha, CopyOfAChannelThatBroughtAChannelOfItsOwn) {
  TIEBitmap image;
  ASSERT_TRUE(image.Allocate(4, 3, ie24RGB));
  auto* alpha = new TIEBitmap();
  ASSERT_TRUE(alpha->Allocate(4, 3, ie8g));
  alpha->Fill(77);
  ASSERT_NE(alpha->GetAlphaChannel(), nullptr);
  image.SetAlphaChannelRef(alpha);
  // The channel's own channel is no part of its picture: the channel reports none.
  EXPECT_FALSE(image.GetAlphaChannel()->HasAlphaChannel());
  EXPECT_EQ(image.GetAlphaChannel()->GetAlphaChannel(), nullptr);
  TIEBitmap copy;
  ASSERT_TRUE(copy.Assign(image.GetAlphaChannel()));
  EXPECT_FALSE(copy.HasAlphaChannel());
  ASSERT_EQ(copy.Width(), 4);
  EXPECT_EQ(static_cast<const uint8_t*>(copy.ScanLine(2))[3], 77);
}

TEST_F(BitmapAlpha, AlphaSizedWithoutPixelsIsGivenRows) {
  for (TIELocation where : {ieMemory, ieFile})
    for (int32_t w : {8, 9}) {
      TIEBitmap b;
      TIEBitmap* a = b.GetAlphaChannel();
      EXPECT_TRUE(a->SetLocation(where));
      EXPECT_TRUE(a->SetWidth(8));
      EXPECT_TRUE(a->SetHeight(8));
      platform::TBitmap bmp;
      bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
      bmp.SetSize(w, 8);
      b.WrapTBitmap(&bmp, false);
      ASSERT_EQ(b.GetAlphaChannel(), a);
      ASSERT_EQ(a->Width(), w);
      ASSERT_EQ(a->RowLen(), IEBitmapRowLen(w, 8, 32)) << int(where) << " " << w;
      ASSERT_NE(a->ScanLine(7), nullptr);
      EXPECT_EQ(b.GetAlphaValue(w - 1, 7), 255) << int(where) << " " << w;
    }
}

// Images given a size while they had no pixels have no rows: copies from and to them copy
// nothing (they read and wrote rows of the size fields).
TEST_F(BitmapAlpha, CopiesWithImagesSizedWithoutPixels) {
  for (TIEPixelFormat pf : {ie8g, ie24RGB}) {
    TIEBitmap rowless;
    EXPECT_TRUE(rowless.SetPixelFormat(pf));
    EXPECT_TRUE(rowless.SetWidth(8));
    EXPECT_TRUE(rowless.SetHeight(8));
    ASSERT_EQ(rowless.Width(), 8);
    TIEBitmap full;
    ASSERT_TRUE(full.Allocate(8, 8, pf));
    full.Fill(0x404040);
    rowless.CopyRectTo(&full, 0, 0, 8, 8, 0, 0);
    full.CopyRectTo(&rowless, 0, 0, 8, 8, 0, 0);
    if (pf == ie8g) {
      rowless.MergeAlphaRectTo(&full, 0, 0, 8, 8, 0, 0);
      full.MergeAlphaRectTo(&rowless, 0, 0, 8, 8, 0, 0);
    }
    EXPECT_EQ(static_cast<uint8_t*>(full.ScanLine(7))[7], 0x40) << int(pf);
    EXPECT_EQ(rowless.RowLen(), 0) << int(pf);
  }
}

// Fills and the routines that go through every row, over an image given a size while it had no
// pixels, read and write nothing (fills wrote the rows it did not have and worked out its last
// column past the range; the grey test read them). A negative width is refused and leaves none.
TEST_F(BitmapAlpha, FillsOfImagesSizedWithoutPixelsWriteNothing) {
  for (TIEPixelFormat pf : {ie1g, ie8g, ie24RGB, ie32RGB, ieRGB48})
    for (int32_t w : {8, INT32_MIN}) {
      TIEBitmap rowless;
      EXPECT_TRUE(rowless.SetPixelFormat(pf));
      EXPECT_EQ(rowless.SetWidth(w), w > 0);
      EXPECT_TRUE(rowless.SetHeight(8));
      ASSERT_EQ(rowless.Width(), std::max(w, 0));
      rowless.Fill(255);
      rowless.FillRect(0, 0, 7, 7, 255);
      rowless.FillRect(INT32_MIN, 0, INT32_MAX, 7, 255);
      rowless.SyncFull();
      EXPECT_FALSE(rowless.Full);
      EXPECT_TRUE(rowless.IsAllZero());
      EXPECT_TRUE(rowless.IsGrayScale());
      EXPECT_TRUE(rowless.MoveRect(0, 0, 3, 3, 2, 2, true, 0));
      platform::TMemoryStream m;
      rowless.SaveRawToStream(nullptr, &m);
      EXPECT_TRUE(rowless.SetRowAlignment(8));
      rowless.GetAlphaChannel();
      rowless.RemoveAlphaChannel(true, 0);
      EXPECT_TRUE(rowless.IsEmpty()) << int(pf) << " " << w;
      EXPECT_EQ(rowless.RowLen(), 0) << int(pf) << " " << w;
    }
}

// An image given a size while it had no pixels, moved to other storage or given another row
// alignment, keeps its fields without rows, as it does for a new format (the move allocated
// pixels and copied them from the rows it did not have).
TEST_F(BitmapAlpha, StorageChangesOfImagesSizedWithoutPixelsKeepTheFields) {
  for (TIELocation from : {ieMemory, ieFile})
    for (TIELocation to : {ieMemory, ieFile, ieTBitmap}) {
      TIEBitmap rowless;
      EXPECT_TRUE(rowless.SetLocation(from));
      EXPECT_TRUE(rowless.SetPixelFormat(ie1g));
      EXPECT_TRUE(rowless.SetWidth(56));
      EXPECT_TRUE(rowless.SetHeight(128));
      ASSERT_TRUE(rowless.IsEmpty());
      EXPECT_TRUE(rowless.SetRowAlignment(8));
      EXPECT_TRUE(rowless.SetLocation(to));
      EXPECT_EQ(rowless.Location(), to);
      EXPECT_EQ(rowless.Width(), 56) << int(from) << " " << int(to);
      EXPECT_EQ(rowless.Height(), 128) << int(from) << " " << int(to);
      EXPECT_TRUE(rowless.IsEmpty()) << int(from) << " " << int(to);
    }
}

// An alpha channel given the storage of an image with alpha (MoveStorageTo into it) keeps that
// image's channel, which is no part of its picture: it reports none, so that the callers that
// read a channel wherever HasAlphaChannel says there is one (the writers among them) never read
// a null one.
TEST_F(BitmapAlpha, AChannelGivenAnImageWithAlphaReportsNoChannel) {
  auto host = WithAlpha(Storage::Memory, 6, 4);
  auto other = WithAlpha(Storage::Memory, 6, 4);
  TIEBitmap* a = host->GetAlphaChannel();
  other->MoveStorageTo(*a);
  ASSERT_EQ(host->GetAlphaChannel(), a);
  ASSERT_TRUE(a->IsAlpha);
  EXPECT_FALSE(a->HasAlphaChannel());
  EXPECT_EQ(a->GetAlphaChannel(), nullptr);
}

// Storage moves between an image and its own alpha channel would make one own the other's
// end; they are refused and both stay as they were.
TEST_F(BitmapAlpha, StorageMovesBetweenAnImageAndItsAlphaAreRefused) {
  auto b = WithAlpha(Storage::Memory, 6, 4);
  TIEBitmap* a = b->GetAlphaChannel();
  const Pixels pixels = Snapshot(*b), alpha = Snapshot(*a);
  b->MoveStorageTo(*a);
  a->MoveStorageTo(*b);
  b->SetAlphaChannelRef(b.get());
  ASSERT_EQ(b->GetAlphaChannel(), a);
  EXPECT_EQ(Snapshot(*b), pixels);
  EXPECT_EQ(Snapshot(*a), alpha);
}

// An alpha channel that cannot be made at its image's size (a load's memory budget refuses it,
// or memory runs out) is left without rows: the per-pixel accessors read it as opaque and
// store nothing, as for an image without alpha (they read and wrote past the empty channel).
TEST_F(BitmapAlpha, AlphaThatCannotBeMadeReadsOpaque) {
  const int64_t budget = IEGetLoadBudget();
  IESetLoadBudget(64);
  for (bool handedIn : {false, true}) {
    TIEBitmap b;  // a size without pixels, over the budget
    EXPECT_TRUE(b.SetPixelFormat(ie8p));
    EXPECT_TRUE(b.SetWidth(4096));
    EXPECT_TRUE(b.SetHeight(1));
    if (handedIn) b.SetAlphaChannelRef(new TIEBitmap());
    TIELoadBudgetScope load;
    EXPECT_EQ(b.GetAlphaValue(0, 0), 255) << handedIn;
    EXPECT_EQ(b.GetAlphaValue(4095, 0), 255) << handedIn;
    b.SetAlphaValue(4095, 0, 7);
    EXPECT_EQ(b.GetAlphaValue(4095, 0), 255) << handedIn;
    EXPECT_TRUE(b.GetAlphaChannel()->IsEmpty()) << handedIn;
  }
  IESetLoadBudget(budget);
}

// Every way an image held in a GUI bitmap is made again at another size or format leaves its
// alpha channel at the image's size, read through the per-pixel accessor and merged away: the
// old values where both sizes reach where the channel is kept (opaque elsewhere, but after a
// width or height change, whose new pixels are undefined), none where the operation drops it.
TEST_F(BitmapAlpha, GUIBitmapImageMadeAgainKeepsTheAlphaAtItsSize) {
  enum Alpha { Dropped, Kept, KeptNewUndefined };
  struct Case {
    const char* what;
    Alpha alpha;
    std::function<void(TIEBitmap&)> change;
  };
  const Case cases[] = {
      {"Allocate", Dropped, [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(16, 5, ie24RGB)); }},
      {"Allocate 8-bit", Dropped, [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(3, 11, ie8g)); }},
      {"SetWidth", KeptNewUndefined, [](TIEBitmap& b) { ASSERT_TRUE(b.SetWidth(16)); }},
      {"SetHeight", KeptNewUndefined, [](TIEBitmap& b) { ASSERT_TRUE(b.SetHeight(3)); }},
      {"ResizeCanvas", Kept, [](TIEBitmap& b) { ASSERT_TRUE(b.ResizeCanvas(14, 12, 0, 255, 0, 0)); }},
      {"SetPixelFormat", Kept, [](TIEBitmap& b) { ASSERT_TRUE(b.SetPixelFormat(ie1g)); }},
      {"Assign", Dropped,
       [](TIEBitmap& b) {
         auto src = NewImage(Storage::Memory, 16, 5, ie24RGB);
         EXPECT_TRUE(b.Assign(src.get()));
       }},
      {"AssignImage", Kept,
       [](TIEBitmap& b) {
         auto src = NewImage(Storage::Memory, 16, 5, ie24RGB);
         EXPECT_TRUE(b.AssignImage(src.get()));
       }},
      {"raw stream", Dropped,
       [](TIEBitmap& b) {
         auto src = NewImage(Storage::Memory, 16, 5, ie24RGB);
         platform::TMemoryStream m;
         src->SaveRawToStream(nullptr, &m);
         m.SetPosition(0);
         ASSERT_TRUE(b.LoadRawFromStream(nullptr, &m));
       }},
      {"resized behind its back", Kept, [](TIEBitmap& b) { b.GetTBitmap()->SetSize(16, 5); }},
      {"to memory and back", Kept,
       [](TIEBitmap& b) {
         ASSERT_TRUE(b.SetLocation(ieMemory));
         ASSERT_TRUE(b.SetLocation(ieTBitmap));
       }},
  };
  for (const Case& c : cases) {
    auto b = WithAlpha(Storage::GUIBitmap, 10, 8);
    ASSERT_EQ(b->Location(), ieTBitmap);
    c.change(*b);
    ASSERT_EQ(b->Location(), ieTBitmap) << c.what;
    const int32_t w = b->Width(), h = b->Height();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool old = c.alpha != Dropped && x < 10 && y < 8;
        if (!old && c.alpha == KeptNewUndefined) continue;
        ASSERT_EQ(b->GetAlphaValue(x, y), old ? AlphaAt(x, y) : 255) << c.what << " at " << x << "," << y;
      }
    if (c.alpha != Dropped) {
      ASSERT_EQ(b->GetAlphaChannel()->Width(), w) << c.what;
      ASSERT_EQ(b->GetAlphaChannel()->Height(), h) << c.what;
    }
    b->RemoveAlphaChannel(true, 0);
    EXPECT_FALSE(b->HasAlphaChannel()) << c.what;
  }
}
