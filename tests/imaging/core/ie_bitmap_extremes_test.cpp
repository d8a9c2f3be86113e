// The rectangle routines of the image container called with coordinates and sizes anywhere in
// the 32-bit range, as a caller may pass them: a pixel moves exactly when its source and its
// target both lie inside their images, nothing else is written and the source stays as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/ie_load_budget.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {

constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -1000000000, -1, 0, 1, 32768, INT32_MAX - 1, INT32_MAX};

using Pixels = std::vector<std::vector<uint8_t>>;

Pixels Snapshot(TIEBitmap& b) {
  Pixels p;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) p.push_back(GetBytes(b, x, y));
  return p;
}

// A source pixel as the destination format holds it.
std::vector<uint8_t> AsDest(const std::vector<uint8_t>& s, TIEPixelFormat sf, TIEPixelFormat df) {
  if (sf == ie1g && df == ie24RGB) return std::vector<uint8_t>(3, s[0] ? 255 : 0);
  return s;
}

bool Inside(int64_t v, int32_t n) { return v >= 0 && v < n; }

// The destination after copying the rectangle (sx, sy, w, h) of a W x H source with pixels S
// to (dx, dy) of a destination whose pixels were D.
Pixels ExpectedCopy(const Pixels& S, int32_t SW, int32_t SH, TIEPixelFormat sf, const Pixels& D, int32_t DW,
                    int32_t DH, TIEPixelFormat df, int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t dx,
                    int64_t dy) {
  Pixels r = D;
  for (int32_t Y = 0; Y < DH; ++Y)
    for (int32_t X = 0; X < DW; ++X) {
      const int64_t i = X - dx, j = Y - dy;
      if (i < 0 || i >= w || j < 0 || j >= h || !Inside(sx + i, SW) || !Inside(sy + j, SH)) continue;
      r[size_t(Y) * DW + X] = AsDest(S[size_t(sy + j) * SW + size_t(sx + i)], sf, df);
    }
  return r;
}

struct Triple {
  int64_t Pos, Size, Dst;
};

// Every triple of extremes, on the horizontal axis (the vertical one takes the whole height)
// and on the vertical one.
template <class F>
void ForEachExtremeRect(int32_t W, int32_t H, F f) {
  for (int32_t a : kExtremes)
    for (int32_t b : kExtremes)
      for (int32_t c : kExtremes) {
        f(Triple{a, b, c}, Triple{0, H, 0});
        f(Triple{0, W, 0}, Triple{a, b, c});
      }
}

std::string Describe(const Triple& x, const Triple& y) {
  return "x (" + std::to_string(x.Pos) + ", " + std::to_string(x.Size) + ", " + std::to_string(x.Dst) + ") y (" +
         std::to_string(y.Pos) + ", " + std::to_string(y.Size) + ", " + std::to_string(y.Dst) + ")";
}

class BitmapExtremes : public testing::Test {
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

TEST_F(BitmapExtremes, CopyRectToClipsEveryExtremeRectangle) {
  struct Pair {
    TIEPixelFormat Src, Dst;
  };
  for (Storage where : {Storage::Memory, Storage::File})
    for (Pair p : {Pair{ie1g, ie1g}, Pair{ie1g, ie24RGB}, Pair{ie8g, ie8g}, Pair{ie24RGB, ie24RGB},
                   Pair{ieRGB48, ieRGB48}}) {
      auto src = NewImage(where, 7, 5, p.Src);
      auto dst = NewImage(where, 6, 4, p.Dst);
      FillPattern(*src);
      FillPattern(*dst, 3);
      const Pixels S = Snapshot(*src), D = Snapshot(*dst);
      ForEachExtremeRect(7, 5, [&](const Triple& x, const Triple& y) {
        src->CopyRectTo(dst.get(), int32_t(x.Pos), int32_t(y.Pos), int32_t(x.Size), int32_t(y.Size), int32_t(x.Dst),
                        int32_t(y.Dst));
        const Pixels want = ExpectedCopy(S, 7, 5, p.Src, D, 6, 4, p.Dst, x.Pos, y.Pos, x.Size, y.Size, x.Dst, y.Dst);
        ASSERT_EQ(Snapshot(*dst), want) << IEPixelFormatName(p.Src) << " " << StorageName(where) << " "
                                        << Describe(x, y);
        if (Snapshot(*dst) != D) FillPattern(*dst, 3);
      });
      EXPECT_EQ(Snapshot(*src), S) << IEPixelFormatName(p.Src) << " " << StorageName(where);
    }
}

// A copy within one image reads its rectangle as it was before the copy, however the two
// places overlap.
TEST_F(BitmapExtremes, CopyRectToOntoItselfReadsThePixelsAsTheyWere) {
  const int32_t moves[][2] = {{1, 0}, {-1, 0}, {3, 0}, {0, 1}, {0, -1}, {2, 2}, {-2, -1}, {1, -2}};
  for (Storage where : {Storage::Memory, Storage::File})
    for (TIEPixelFormat pf : {ie1g, ie8g, ie24RGB}) {
      auto b = NewImage(where, 13, 6, pf);
      for (const auto& m : moves) {
        FillPattern(*b);
        const Pixels before = Snapshot(*b);
        b->CopyRectTo(b.get(), 1, 1, 10, 4, 1 + m[0], 1 + m[1]);
        ASSERT_EQ(Snapshot(*b), ExpectedCopy(before, 13, 6, pf, before, 13, 6, pf, 1, 1, 10, 4, 1 + m[0], 1 + m[1]))
            << IEPixelFormatName(pf) << " " << StorageName(where) << " by " << m[0] << "," << m[1];
      }
    }
}

TEST_F(BitmapExtremes, MergeAlphaRectToClipsEveryExtremeRectangle) {
  for (Storage where : {Storage::Memory, Storage::File}) {
    auto src = NewImage(where, 7, 5, ie24RGB);
    auto dst = NewImage(where, 6, 4, ie24RGB);
    FillPattern(*src->GetAlphaChannel());
    FillPattern(*dst->GetAlphaChannel(), 3);
    const Pixels S = Snapshot(*src->GetAlphaChannel()), D = Snapshot(*dst->GetAlphaChannel());
    ForEachExtremeRect(7, 5, [&](const Triple& x, const Triple& y) {
      src->MergeAlphaRectTo(dst.get(), int32_t(x.Pos), int32_t(y.Pos), int32_t(x.Size), int32_t(y.Size),
                            int32_t(x.Dst), int32_t(y.Dst));
      Pixels want = D;
      for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 6; ++X) {
          const int64_t i = X - x.Dst, j = Y - y.Dst;
          if (i < 0 || i >= x.Size || j < 0 || j >= y.Size || !Inside(x.Pos + i, 7) || !Inside(y.Pos + j, 5)) continue;
          uint8_t& d = want[size_t(Y) * 6 + X][0];
          d = std::max(d, S[size_t(y.Pos + j) * 7 + size_t(x.Pos + i)][0]);
        }
      ASSERT_EQ(Snapshot(*dst->GetAlphaChannel()), want) << StorageName(where) << " " << Describe(x, y);
      FillPattern(*dst->GetAlphaChannel(), 3);
    });
    EXPECT_EQ(Snapshot(*src->GetAlphaChannel()), S) << StorageName(where);
  }
}

// MoveRect moves the part of its rectangle that lies inside the image, by the distance from
// the rectangle's corner to (DstX, DstY); with a fill, that part is filled first.
TEST_F(BitmapExtremes, MoveRectMovesThePartInsideTheImage) {
  for (Storage where : {Storage::Memory, Storage::File})
    for (TIEPixelFormat pf : {ie1g, ie24RGB}) {
      auto b = NewImage(where, 6, 4, pf);
      FillPattern(*b);
      const Pixels before = Snapshot(*b);
      const std::vector<uint8_t> fill = pf == ie1g ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0, 0, 0};
      for (int32_t x1 : kExtremes)
        for (int32_t x2 : kExtremes)
          for (int32_t dst : kExtremes)
            for (bool vertical : {false, true})
              for (bool doFill : {false, true}) {
                const int32_t W = 6, H = 4;
                const int64_t rx1 = vertical ? 0 : x1, rx2 = vertical ? W - 1 : x2, ry1 = vertical ? x1 : 0,
                              ry2 = vertical ? x2 : H - 1, tx = vertical ? 0 : dst, ty = vertical ? dst : 0;
                ASSERT_TRUE(b->MoveRect(int32_t(rx1), int32_t(ry1), int32_t(rx2), int32_t(ry2), int32_t(tx),
                                        int32_t(ty), doFill, 0));
                Pixels want = before;
                auto in = [&](int64_t x, int64_t y) { return x >= rx1 && x <= rx2 && y >= ry1 && y <= ry2; };
                for (int32_t y = 0; y < H; ++y)
                  for (int32_t x = 0; x < W; ++x)
                    if (doFill && in(x, y)) want[size_t(y) * W + x] = fill;
                for (int32_t y = 0; y < H; ++y)
                  for (int32_t x = 0; x < W; ++x) {
                    if (!in(x, y)) continue;
                    const int64_t X = x + tx - rx1, Y = y + ty - ry1;
                    if (Inside(X, W) && Inside(Y, H)) want[size_t(Y) * W + size_t(X)] = before[size_t(y) * W + x];
                  }
                ASSERT_EQ(Snapshot(*b), want) << IEPixelFormatName(pf) << " " << StorageName(where) << " "
                                              << (vertical ? "rows " : "columns ") << x1 << ".." << x2 << " to "
                                              << dst << (doFill ? " filled" : "");
                if (Snapshot(*b) != before) FillPattern(*b);
              }
    }
}

// A GUI bitmap resized by its owner behind the image that wraps it: the rectangle routines
// and fills take the new rows, and so do a move of the pixels out of it and the raw stream
// (they read the old, freed ones, or wrote the old size).
TEST_F(BitmapExtremes, RoutinesTakeAGUIBitmapResizedBehindTheImage) {
  enum Call { FillAll, FillPart, CopyOnto, CopyFrom, Move, ToMemory, Raw };
  for (Call c : {FillAll, FillPart, CopyOnto, CopyFrom, Move, Raw, ToMemory}) {
    platform::TBitmap bmp;
    bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
    bmp.SetSize(4, 3);
    TIEBitmap b;
    b.WrapTBitmap(&bmp, false);
    auto other = NewImage(Storage::Memory, 40, 30, ie24RGB);
    FillPattern(*other);
    bmp.SetSize(40, 30);
    for (int32_t y = 0; y < 30; ++y) std::memset(bmp.ScanLine(y), 0x11, 120);
    switch (c) {
      case FillAll: b.Fill(0x0000FF); break;
      case FillPart: b.FillRect(0, 0, 39, 29, 0x0000FF); break;
      case CopyOnto: other->CopyRectTo(&b, 0, 0, 40, 30, 0, 0); break;
      case CopyFrom: b.CopyRectTo(other.get(), 0, 0, 40, 30, 0, 0); break;
      case Move: EXPECT_TRUE(b.MoveRect(0, 0, 39, 29, 0, 0, false, 0)); break;
      case ToMemory:
        ASSERT_TRUE(b.SetLocation(ieMemory));
        ASSERT_EQ(b.Width(), 40);
        ASSERT_EQ(b.Height(), 30);
        break;
      case Raw: {
        platform::TMemoryStream m;
        b.SaveRawToStream(nullptr, &m);
        m.SetPosition(0);
        ASSERT_TRUE(other->LoadRawFromStream(nullptr, &m));
        ASSERT_EQ(other->Width(), 40);
        ASSERT_EQ(other->Height(), 30);
        break;
      }
    }
    for (int32_t y : {0, 29})
      for (int32_t x : {0, 39}) {
        if (c == ToMemory || c == Raw) {
          EXPECT_EQ(GetBytes(c == Raw ? *other : b, x, y), std::vector<uint8_t>(3, 0x11)) << x << "," << y;
          continue;
        }
        const uint8_t* p = bmp.ScanLine(y) + 3 * x;
        const std::vector<uint8_t> got(p, p + 3);
        std::vector<uint8_t> want(3, 0x11);
        if (c == FillAll || c == FillPart) want = {0, 0, 255};
        if (c == CopyOnto) want = Pattern(ie24RGB, x, y);
        EXPECT_EQ(got, want) << int(c) << " at " << x << "," << y;
        if (c == CopyFrom) {
          EXPECT_EQ(GetBytes(*other, x, y), want) << x << "," << y;
        }
      }
  }
}

// A GUI bitmap turned to 1 bit behind the image: asking the image for 24 bits converts it
// (it answered True and stayed at 1 bit, as it last knew the bitmap).
TEST_F(BitmapExtremes, PixelFormatOfAGUIBitmapChangedBehindTheImage) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(4, 3);
  TIEBitmap b;
  b.WrapTBitmap(&bmp, false);
  bmp.SetPixelFormat(platform::TPixelFormat::pf1bit);
  EXPECT_TRUE(b.SetPixelFormat(ie24RGB));
  EXPECT_EQ(b.PixelFormat(), ie24RGB);
  EXPECT_EQ(bmp.PixelFormat(), platform::TPixelFormat::pf24bit);
}

// A GUI bitmap of no columns has no rows to address, however tall: wrapping it keeps no row for
// each of its 2^31 - 1 lines (16 GB of pointers), and the image is empty.
TEST_F(BitmapExtremes, WrapsAGUIBitmapOfNoColumns) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(0, INT32_MAX);
  TIEBitmap b;
  b.WrapTBitmap(&bmp, false);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.ScanLine(0), nullptr);
  b.Fill(0);
  bmp.SetSize(2, 2);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.ScanLine(1), bmp.ScanLine(1));
}

// Resizing an image held in a GUI bitmap follows the rules of every allocation: not past the
// memory budget of a load, not to nothing.
TEST_F(BitmapExtremes, GUIBitmapImageSizesFollowTheAllocationRules) {
  const int64_t budget = IEGetLoadBudget();
  IESetLoadBudget(100 * 100 * 3);
  for (int32_t side : {0, -5, 101, 200000, INT32_MAX}) {
    auto b = NewImage(Storage::GUIBitmap, 100, 100, ie24RGB);
    ASSERT_EQ(b->Location(), ieTBitmap);
    TIELoadBudgetScope load;
    EXPECT_FALSE(b->SetWidth(side)) << side;
    EXPECT_FALSE(b->SetHeight(side)) << side;
    EXPECT_FALSE(b->ResizeCanvas(side, 100, 0, 255, 0, 0)) << side;
    EXPECT_EQ(b->Width(), 100) << side;
    EXPECT_EQ(b->Height(), 100) << side;
  }
  IESetLoadBudget(budget);
}

// A row alignment of no bits, or of more bits than a row can count, is refused: the image
// keeps its rows (an alignment of 0 gave rows of no bytes, every pixel outside the block).
TEST_F(BitmapExtremes, RowAlignmentsWithoutRowsAreRefused) {
  for (int32_t bits : {0, -8, INT32_MIN, INT32_MAX}) {
    auto b = NewImage(Storage::Memory, 30, 4, ie24RGB);
    FillPattern(*b);
    const Pixels before = Snapshot(*b);
    EXPECT_FALSE(b->SetRowAlignment(bits)) << bits;
    EXPECT_EQ(b->RowLen(), 92) << bits;
    EXPECT_EQ(Snapshot(*b), before) << bits;
    b->FillRect(0, 0, 29, 3, 0);
    EXPECT_EQ(GetBytes(*b, 29, 3), std::vector<uint8_t>(3, 0));
  }
}
