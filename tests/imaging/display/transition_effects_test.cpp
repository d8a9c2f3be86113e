#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/transitions/ie_effect_table.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/dc.h"
#include "platform/rtl/random.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/display/transition_test_support.h"

using namespace testing_support;
using transtest::At;
using transtest::NewColor;
using transtest::OldColor;
using transtest::TBgr;
using transtest::TransitionTest;

TEST(TransitionTable, NamesEveryEffectAndGivesEachExtraOneItsOwnPainter) {
  const auto& t = imaging::IEEffectTable();
  EXPECT_STREQ(t[0].Name, "Cross Fade");
  EXPECT_STREQ(t[29].Name, "Expand In to Center");
  EXPECT_STREQ(t[30].Name, "Expand from Left");
  EXPECT_STREQ(t[142].Name, "Rotational Rectangle Clockwise");
  EXPECT_STREQ(t[186].Name, "Page Flip 2");
  std::set<imaging::TIEPainter> painters;
  std::set<std::string> names;
  for (size_t i = 0; i < t.size(); ++i) {
    names.insert(t[i].Name);
    if (i < 30) EXPECT_EQ(t[i].Painter, nullptr) << i;
    else EXPECT_NE(t[i].Painter, nullptr) << i;
    if (t[i].Painter) painters.insert(t[i].Painter);
  }
  EXPECT_EQ(painters.size(), 157u);
  EXPECT_EQ(names.size(), 187u);
}

// Push left to right at a quarter: each row starts with the new row's tail, then the old
// row's head.
TEST_F(TransitionTest, PushLeftToRightIsTheRowCopy) {
  auto& e = MakeEngine(37, 11);
  StartWithPictures(17);
  e.Step = 256;
  e.DrawFrame();
  const int32_t W = 37, s = (256 * W) >> 10;
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const TBgr want = x < s ? NewColor(W - s + x, y) : OldColor(x - s, y);
      ASSERT_EQ(At(*e.FrameBitmap, x, y), want) << x << "," << y;
    }
}

// Rows move whole: push top to bottom shows the new picture's bottom rows on top.
TEST_F(TransitionTest, PushTopToBottomMovesRows) {
  auto& e = MakeEngine(13, 40);
  StartWithPictures(21);
  e.Step = 512;
  e.DrawFrame();
  for (int32_t y = 0; y < 40; ++y)
    ASSERT_EQ(At(*e.FrameBitmap, 5, y), y < 20 ? NewColor(5, 20 + y) : OldColor(5, y - 20)) << y;
}

TEST_F(TransitionTest, FadeOutThenInTurnsAtTheMiddle) {
  auto& e = MakeEngine(8, 8);
  View->SetBackground(0x000000);
  StartWithPictures(4);
  e.Step = 511;  // fade to the background at 1022
  e.DrawFrame();
  const TBgr o = OldColor(3, 3);
  EXPECT_EQ(At(*e.FrameBitmap, 3, 3), (TBgr{uint8_t(o.b * 2 >> 10), uint8_t(o.g * 2 >> 10), uint8_t(o.r * 2 >> 10)}));
  e.Step = 512;  // from the background at 0
  e.DrawFrame();
  EXPECT_EQ(At(*e.FrameBitmap, 3, 3), (TBgr{0, 0, 0}));
}

// Effect 143 at 25 on 400 x 300: the 100 x 75 rectangle turned a quarter turn.
TEST_F(TransitionTest, RotationalRectangleAtAQuarterHasTurnedCorners) {
  auto& e = MakeEngine(400, 300);
  StartWithPictures(143);
  e.Step = 256;  // 25 %
  e.DrawFrame();
  int32_t minX = 400, minY = 300, maxX = -1, maxY = -1;
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x)
      if (At(*e.FrameBitmap, x, y) == NewColor(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  // Corners (163, 100) .. (237, 200): pixels 163..236 by 100..199.
  EXPECT_EQ(std::vector<int32_t>({minX, minY, maxX, maxY}), std::vector<int32_t>({163, 100, 236, 199}));
}

namespace {
// 20 x 10, each pixel's blue and green from its column and row.
void FillPanImage(imaging::TIEBitmap& Pan) {
  EXPECT_TRUE(Pan.Allocate(20, 10, imaging::ie24RGB));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) Pan.SetPixel24(x, y, imaging::TRGB{uint8_t(x * 10), uint8_t(y * 20), 77});
}
}  // namespace

TEST_F(TransitionTest, PanAndZoomClipsTheSourceToTheImage) {
  auto& e = MakeEngine(40, 20);
  imaging::TIEBitmap pan;
  FillPanImage(pan);
  e.PanImage = &pan;
  // The rectangle runs past the right and bottom edges: only the part inside the image is read.
  e.PanFrom = platform::Rect(10, 5, 30, 15);
  e.PanTo = e.PanFrom;
  View->SetBackground(0x00FFFFFF);
  e.Start(188);
  e.Step = 0;
  e.DrawFrame();
  // The visible 10 x 5 part fitted into 40 x 20 fills the frame: its corners come from (10, 5) and (19, 9).
  EXPECT_EQ(At(*e.FrameBitmap, 0, 0), (TBgr{100, 100, 77}));
  EXPECT_EQ(At(*e.FrameBitmap, 39, 19), (TBgr{190, 180, 77}));
  e.Stop();
}

// Rectangles near the ends of the 32-bit range are interpolated and clipped without
// wrapping: a rectangle far larger than the image at both ends shows the whole image.
TEST_F(TransitionTest, PanAndZoomSaturatesFarRectangles) {
  auto& e = MakeEngine(40, 20);
  imaging::TIEBitmap pan;
  FillPanImage(pan);
  e.PanImage = &pan;
  e.PanFrom = platform::Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  e.PanTo = platform::Rect(-2000000000, -2000000000, 2000000000, 2000000000);
  View->SetBackground(0x00FFFFFF);
  e.Start(188);
  for (int32_t step : {0, 512, 1024}) {
    e.Step = step;
    e.FrameBitmap->Canvas()->Brush()->SetColor(0x000000);
    e.FrameBitmap->Canvas()->FillRect(platform::Rect(0, 0, 40, 20));
    e.DrawFrame();
    EXPECT_EQ(At(*e.FrameBitmap, 0, 0), (TBgr{0, 0, 77})) << step;
    EXPECT_EQ(At(*e.FrameBitmap, 39, 19), (TBgr{190, 180, 77})) << step;
  }
  // From the far left to column 1: at the end the rectangle is exactly (1, 0, 20, 10), which
  // fills the frame without clipping.
  e.PanFrom = platform::Rect(INT32_MIN, 0, 20, 10);
  e.PanTo = platform::Rect(1, 0, 20, 10);
  e.Step = 1024;
  e.DrawFrame();
  EXPECT_EQ(At(*e.FrameBitmap, 0, 0), (TBgr{10, 0, 77}));
  EXPECT_EQ(At(*e.FrameBitmap, 39, 19), (TBgr{190, 180, 77}));
  e.Stop();
}

// Every effect draws at 0, 50 and 100 %, and the end of the transition shows the new picture.
TEST_F(TransitionTest, EveryEffectDrawsAndEndsOnTheNewPicture) {
  auto& e = MakeEngine(61, 47);
  imaging::TIEBitmap pan;
  EXPECT_TRUE(pan.Allocate(61, 47, imaging::ie24RGB));
  pan.Fill(0x00336699);
  e.PanImage = &pan;
  e.PanFrom = platform::Rect(0, 0, 61, 47);
  e.PanTo = platform::Rect(10, 10, 40, 30);
  e.RefreshOnEnd = true;
  e.Duration = 100;
  for (int32_t effect = 1; effect <= imaging::kIEPanZoomEffect; ++effect) {
    Now = 5000;
    bool endedOnNew = false;
    e.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap* B, imaging::TIETransitionEffects* T, int32_t S) {
      if (S == 1024) endedOnNew = B == T->NewPicture.get() && transtest::SamePixels(*B, *T->NewPicture);
    };
    StartWithPictures(uint8_t(effect));
    ASSERT_TRUE(e.Running) << effect;
    for (uint32_t t : {0u, 50u, 99u}) {
      Now = 5000 + t;
      e.TimerTick(nullptr);
    }
    for (int32_t step : {0, 512, 1024}) {
      e.Step = step;
      e.DrawFrame();
    }
    Now = 5100;
    e.TimerTick(nullptr);
    EXPECT_FALSE(e.Running) << effect;
    EXPECT_EQ(endedOnNew, effect != imaging::kIEPanZoomEffect) << effect;
  }
}

// Effects that draw the new picture wholly at 100 % show it exactly in their last frame.
TEST_F(TransitionTest, FullProgressFrameIsTheNewPicture) {
  auto& e = MakeEngine(64, 48);
  const int32_t exact[] = {1,  3,  5,  7,  9,  11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28,
                           29, 30, 31, 35, 47, 49, 52, 54, 56, 65, 68, 74, 85, 93, 113, 119, 133, 159, 160, 181};
  for (int32_t effect : exact) {
    StartWithPictures(uint8_t(effect));
    e.Step = 0;
    e.DrawFrame();
    e.Step = 1024;
    e.DrawFrame();
    EXPECT_TRUE(transtest::SamePixels(*e.FrameBitmap, *e.NewPicture)) << effect;
    e.Stop();
  }
}

// The cross fade at the middle equals ImageMagick's -fx of the same integer formula.
TEST_F(TransitionTest, CrossFadeEqualsMagickFxInterop) {
  if (!ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  const std::string oldPath = dir.Path() + "/old.ppm", newPath = dir.Path() + "/new.ppm";
  const std::string wantPath = dir.Path() + "/want.ppm";
  RunCommand("convert -size 45x33 plasma:fractal -seed 7 -depth 8 '" + oldPath + "'");
  RunCommand("convert -size 45x33 gradient:'#ff8010-#1040e0' -depth 8 '" + newPath + "'");
  RunCommand("convert '" + oldPath + "' '" + newPath +
             "' -fx 'floor((floor(u*255+0.5)*512+floor(v*255+0.5)*512)/1024)/255' -depth 8 ppm:'" + wantPath + "'");
  const auto oldRef = codec_test::ReadPNM(oldPath), newRef = codec_test::ReadPNM(newPath),
             want = codec_test::ReadPNM(wantPath);
  ASSERT_TRUE(oldRef.Ok && newRef.Ok && want.Ok);
  auto& e = MakeEngine(45, 33);
  e.Start(1);
  for (int32_t y = 0; y < 33; ++y)
    for (int32_t x = 0; x < 45; ++x) {
      const size_t i = 3 * (size_t(y) * 45 + size_t(x));
      transtest::Put(*e.OldPicture, x, y, TBgr{oldRef.RGB[i + 2], oldRef.RGB[i + 1], oldRef.RGB[i]});
      transtest::Put(*e.NewPicture, x, y, TBgr{newRef.RGB[i + 2], newRef.RGB[i + 1], newRef.RGB[i]});
    }
  e.Step = 512;
  e.DrawFrame();
  int64_t differing = 0;
  for (int32_t y = 0; y < 33; ++y)
    for (int32_t x = 0; x < 45; ++x) {
      const size_t i = 3 * (size_t(y) * 45 + size_t(x));
      differing += !(At(*e.FrameBitmap, x, y) == TBgr{want.RGB[i + 2], want.RGB[i + 1], want.RGB[i]});
    }
  EXPECT_EQ(differing, 0);
}

// Fades mix with the view's background colour, blue, green and red each with its own byte.
TEST_F(TransitionTest, FadesMixWithTheBackgroundColour) {
  auto& e = MakeEngine(9, 4);
  View->SetBackground(0x00204080);  // red 0x80, green 0x40, blue 0x20
  for (int32_t effect : {2, 3}) {
    StartWithPictures(uint8_t(effect));
    e.Step = 256;
    e.DrawFrame();
    for (int32_t x : {0, 4, 8}) {
      const TBgr pic = effect == 2 ? OldColor(x, 3) : NewColor(x, 3);
      const int32_t wp = effect == 2 ? 768 : 256, wc = 1024 - wp;
      const TBgr want{uint8_t((pic.b * wp + 0x20 * wc) >> 10), uint8_t((pic.g * wp + 0x40 * wc) >> 10),
                      uint8_t((pic.r * wp + 0x80 * wc) >> 10)};
      EXPECT_EQ(At(*e.FrameBitmap, x, 3), want) << effect << " at " << x;
    }
    e.Stop();
  }
}

namespace {

// Inside the right triangle with the right angle at (AX, AY) and legs DX, DY to the right
// and down; Margin > 0 asks for that far inside, < 0 allows that far outside.
bool InRightTriangle(double X, double Y, double AX, double AY, double DX, double DY, double Margin) {
  const double u = X - AX, v = Y - AY;
  const double hyp = DX * DY - u * DY - v * DX;  // > 0 below the hypotenuse
  const double scale = std::hypot(DX, DY);
  return u >= Margin && v >= Margin && hyp / scale >= Margin;
}

}  // namespace

// The painters' worked examples, each on a fresh frame showing the old picture: expand from
// right and unroll from left at 25 %, the nine triangles of the triangular wipe, the boxes
// of random big boxes that stay once shown, and the page flips that keep the old picture at 0.
TEST_F(TransitionTest, PaintersDrawTheirWorkedExamples) {
  auto& e = MakeEngine(400, 300);
  e.Start(31);
  // The new picture's blue follows the column, its green the row; the old one is grey.
  const auto newAt = [](int32_t x, int32_t y) { return TBgr{uint8_t(x / 2), uint8_t(y * 255 / 299), 90}; };
  const TBgr old{20, 20, 20};
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) {
      transtest::Put(*e.OldPicture, x, y, old);
      transtest::Put(*e.NewPicture, x, y, newAt(x, y));
    }
  const auto paint = [&](int32_t Effect, int32_t Percent) {
    platform::BitBlt(e.FrameBitmap->Canvas()->Handle(), 0, 0, 400, 300, e.OldPicture->Canvas()->Handle(), 0, 0,
                     platform::SRCCOPY);
    platform::SetStretchBltMode(e.FrameBitmap->Canvas()->Handle(), platform::HALFTONE);
    imaging::IEEffectTable()[size_t(Effect) - 1].Painter(e.FrameBitmap->Canvas(), e.OldPicture.get(),
                                                         e.NewPicture.get(), platform::Rect(0, 0, 400, 300), 1, Percent);
  };
  const auto isOld = [&](int32_t x, int32_t y) { return At(*e.FrameBitmap, x, y) == old; };
  // The pixels showing something of the new picture.
  const auto shown = [&] {
    std::vector<bool> s(400 * 300);
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 400; ++x) s[size_t(y) * 400 + size_t(x)] = !isOld(x, y);
    return s;
  };

  struct Case {
    const char* Name;
    std::function<void()> Check;
  };
  const Case cases[] = {
      {"expand from right: the new picture squeezed to 100 x 300 at x = 300",
       [&] {
         paint(32, 25);
         for (int32_t y : {0, 150, 299}) {
           EXPECT_TRUE(isOld(299, y)) << y;
           for (int32_t x : {300, 301, 350, 399}) {
             const TBgr p = At(*e.FrameBitmap, x, y);
             // Column x shows the new column 300 + 4 (x - 300), near enough for the halftone.
             EXPECT_NEAR(p.b, newAt(4 * (x - 300), y).b, 2) << x << "," << y;
             EXPECT_EQ(p.g, newAt(x, y).g) << x << "," << y;
           }
         }
       }},
      {"unroll from left: x 0..99 the new picture, the strip 140..180 mirrored beside it",
       [&] {
         paint(61, 25);
         for (int32_t y : {0, 299}) {
           for (int32_t x : {0, 57, 99}) EXPECT_EQ(At(*e.FrameBitmap, x, y), newAt(x, y)) << x << "," << y;
           // Mirrored: the roll's left edge shows the strip's far end, its right edge the near one.
           const TBgr left = At(*e.FrameBitmap, 101, y), right = At(*e.FrameBitmap, 140, y);
           EXPECT_NEAR(left.b, 89, 2) << y;
           EXPECT_NEAR(right.b, 70, 2) << y;
           EXPECT_TRUE(isOld(142, y)) << y;
           EXPECT_TRUE(isOld(399, y)) << y;
         }
       }},
      {"triangular wipe: nine right triangles at the corners of a 2 x 2 grid",
       [&] {
         paint(184, 25);
         // n = 2: cells of 200 x 150; each triangle has its right angle (cx/2, cy/2) = (50, 37)
         // above and left of a grid point and legs of 100 and 74.
         int32_t wrong = 0;
         for (int32_t y = 0; y < 300; ++y)
           for (int32_t x = 0; x < 400; ++x) {
             bool inside = false, near = false;
             for (int32_t j = 0; j <= 2; ++j)
               for (int32_t i = 0; i <= 2; ++i) {
                 const double ax = i * 200 - 50, ay = j * 150 - 37;
                 inside |= InRightTriangle(x + 0.5, y + 0.5, ax, ay, 100, 74, 1.5);
                 near |= InRightTriangle(x + 0.5, y + 0.5, ax, ay, 100, 74, -1.5);
               }
             if (inside) wrong += isOld(x, y);
             else if (!near) wrong += !isOld(x, y);
           }
         EXPECT_EQ(wrong, 0);
         EXPECT_FALSE(isOld(200 - 45, 150 - 30));  // the whole triangle in the middle
         EXPECT_TRUE(isOld(200 + 5, 150 + 5));      // past its hypotenuse
       }},
      {"random big boxes: a box once shown stays shown, about Percent of them, the generator kept",
       [&] {
         platform::SetRandSeed(12345);
         const int32_t before = platform::Random(1000000);
         platform::SetRandSeed(12345);
         paint(185, 30);
         EXPECT_EQ(platform::Random(1000000), before);
         const std::vector<bool> at30 = shown();
         paint(185, 30);
         EXPECT_EQ(shown(), at30);
         paint(185, 70);
         const std::vector<bool> at70 = shown();
         int64_t lost = 0, n30 = 0, n70 = 0;
         for (size_t i = 0; i < at30.size(); ++i) {
           lost += at30[i] && !at70[i];
           n30 += at30[i];
           n70 += at70[i];
         }
         EXPECT_EQ(lost, 0);
         EXPECT_GT(n30, 0);
         EXPECT_GT(n70, n30);
         paint(185, 100);  // every box
         const std::vector<bool> all = shown();
         EXPECT_EQ(std::count(all.begin(), all.end(), false), 0);
       }},
      {"page flips at 0: the old picture stays",
       [&] {
         for (int32_t effect : {186, 187}) {
           paint(effect, 0);
           EXPECT_TRUE(transtest::SamePixels(*e.FrameBitmap, *e.OldPicture)) << effect;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Check();
  }
  e.Stop();
}

// A step handler that stops the transition, itself or through the view's ClearImage, gets
// no frame drawn after it: the row tables point into pictures the stop has shrunk.
TEST_F(TransitionTest, AStepHandlerThatEndsTheTransitionGetsNoFrame) {
  MakeEngine(40, 30);
  imaging::TIETransitionEffects& t = *View->GetTransition();
  t.TickCount = [this] { return Now; };
  for (const bool clear : {false, true})
    for (const uint8_t effect : {1, 4, 17, 25, 100}) {
      SCOPED_TRACE(std::to_string(effect) + (clear ? " ClearImage" : " Stop"));
      LoadPattern(View, 40, 30);
      t.Start(effect);
      ASSERT_TRUE(t.Running);
      t.FrameCount = 0;
      int32_t painted = 0;
      t.OnTransitionStep = [&](platform::TObject*, int32_t) {
        if (clear)
          View->ClearImage();
        else
          t.Stop();
      };
      t.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap*, imaging::TIETransitionEffects*, int32_t) {
        ++painted;
      };
      t.TimerTick(nullptr);
      EXPECT_FALSE(t.Running);
      EXPECT_EQ(t.FrameCount, 0);
      EXPECT_EQ(painted, 0);
      t.OnTransitionStep = nullptr;
      t.OnTransitionPaint = nullptr;
    }
}

// A step or paint handler that resizes the frame it is given, or one of the pictures, ends
// the transition: the row tables point into the pixels that went, and nothing is drawn
// through them again.
TEST_F(TransitionTest, AHandlerThatResizesAPictureEndsTheTransition) {
  auto& e = MakeEngine(40, 30);
  e.Duration = 1000;
  struct TCase {
    const char* Name;
    bool InPaint;
    platform::TBitmap* (*Picture)(imaging::TIETransitionEffects&);
  };
  const TCase cases[] = {
      {"frame, paint event", true, [](imaging::TIETransitionEffects& t) { return t.FrameBitmap.get(); }},
      {"old picture, paint event", true, [](imaging::TIETransitionEffects& t) { return t.OldPicture.get(); }},
      {"new picture, step event", false, [](imaging::TIETransitionEffects& t) { return t.NewPicture.get(); }},
      {"frame, step event", false, [](imaging::TIETransitionEffects& t) { return t.FrameBitmap.get(); }},
  };
  for (const TCase& c : cases)
    for (const uint8_t effect : {1, 17, 100}) {
      SCOPED_TRACE(std::string(c.Name) + ", effect " + std::to_string(effect));
      StartWithPictures(effect);
      ASSERT_TRUE(e.Running);
      int32_t stops = 0;
      e.OnTransitionStop = [&](platform::TObject*) { ++stops; };
      bool resized = false;
      auto resize = [&] {
        if (resized) return;
        resized = true;
        c.Picture(e)->SetSize(400, 300);
      };
      e.OnTransitionStep = [&](platform::TObject*, int32_t) {
        if (!c.InPaint) resize();
      };
      e.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap*, imaging::TIETransitionEffects*, int32_t) {
        if (c.InPaint) resize();
      };
      for (int32_t k = 0; k < 3 && e.Running; ++k) {
        Now += 100;
        e.TimerTick(nullptr);
      }
      EXPECT_TRUE(resized);
      EXPECT_FALSE(e.Running);
      EXPECT_EQ(stops, 1);
      EXPECT_EQ(View->PaintLockCount, 0);
      e.OnTransitionStep = nullptr;
      e.OnTransitionPaint = nullptr;
      e.OnTransitionStop = nullptr;
    }
}

// A paint handler that stops the transition and starts the next one leaves that one running.
TEST_F(TransitionTest, APaintHandlerMayStartTheNextTransition) {
  auto& e = MakeEngine(40, 30);
  e.Duration = 100;
  e.RefreshOnEnd = true;
  Now = 5000;
  StartWithPictures(1);
  bool restarted = false;
  e.OnTransitionPaint = [&](platform::TObject*, platform::TBitmap*, imaging::TIETransitionEffects*, int32_t S) {
    if (S != 1024 || restarted) return;
    restarted = true;
    e.Stop();
    e.Start(2);
  };
  Now = 5200;
  e.TimerTick(nullptr);
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(e.Running);
  EXPECT_EQ(e.Effect, 2);
  e.OnTransitionPaint = nullptr;
  e.Stop();
}
