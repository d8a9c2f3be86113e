// The image display control in a real window: a 4000 x 3000 JPEG shown at 100, 25 and 400 %
// must appear on the display exactly as ImageMagick crops, samples or magnifies the same
// region (nearest pixel, the first of each cell), and the scroll bar, clicked with real input, moves the
// picture by one line and one page; a view with layers shows their composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "gui_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "platform/gui/forms.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen_capture.h"
#include "platform/gui/timer.h"

using namespace platform;
using imaging::TVoradIrView;

namespace {

struct Picture {
  int32_t W = 0, H = 0;
  std::string Rgb;  // rows of red, green, blue bytes
  uint32_t Pixel(int32_t X, int32_t Y) const {
    const auto* p = reinterpret_cast<const uint8_t*>(Rgb.data()) + 3 * (size_t(Y) * size_t(W) + size_t(X));
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// A binary anymap (P6) from ImageMagick's standard output.
Picture RunToPPM(const std::string& Command) {
  const std::string out = testing_support::RunCommand(Command + " ppm:-");
  Picture p;
  std::istringstream in(out);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.W >> p.H >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return Picture{};
  p.Rgb = out.substr(size_t(in.tellg()));
  if (p.Rgb.size() != size_t(p.W) * size_t(p.H) * 3) return Picture{};
  return p;
}

class ViewOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    if (!testing_support::ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick not installed";
    imaging::IEStaticInit();
    Started = true;
    Tick.SetInterval(10);
    Tick.OnTimer = [](TObject*) {};
  }
  void TearDown() override {
    delete Form;
    if (Application) Application->ProcessMessages();
    if (Started) imaging::IEStaticFinal();
  }

  // The client area on the display, once it shows what the control painted last.
  bool ClientOnScreen(TWindowSurface& Shot) {
    return guix11::PumpUntil(
        [&] {
          if (View->PaintPending()) return false;
          const TRect r = ControlScreenRect(View);
          const TRect m = View->NonClientMargins();
          const TRect c = Rect(r.Left + m.Left, r.Top + m.Top, r.Left + m.Left + View->ExtentX(),
                               r.Top + m.Top + View->ExtentY());
          if (!GrabScreen(c, Shot)) return false;
          for (int32_t y = 0; y < Shot.Height(); y += 7)
            for (int32_t x = 0; x < Shot.Width(); x += 7)
              if ((Shot.Pixel(x, y) & 0xFFFFFF) != (View->Surface().Pixel(x, y) & 0xFFFFFF)) return false;
          return true;
        },
        2000);
  }

  bool Started = false;
  TTimer Tick{nullptr};
  TForm* Form = nullptr;
  TVoradIrView* View = nullptr;
};

TEST_F(ViewOnDisplay, ZoomedPictureMatchesImageMagickAndScrollBarMovesIt_Interop) {
  testing_support::TempDir dir;
  const std::string src = dir.File("big.jpg");
  testing_support::RunCommand("convert -size 4000x3000 -seed 7 plasma:fractal -quality 92 " + src);
  const Picture whole = RunToPPM("convert " + src);
  ASSERT_EQ(whole.W, 4000);

  Form = new TForm(nullptr);
  Form->SetCaption("View");
  Form->SetBounds(30, 30, 700, 560);
  View = new TVoradIrView(Form);
  View->SetAlign(TAlign::alClient);
  View->SetParent(Form);
  Form->Show();
  View->GetIO()->LoadFromFile(src);
  ASSERT_EQ(View->BitmapWidth, 4000);

  // Our decoder and ImageMagick's read the same pixels.
  for (int32_t y = 0; y < 3000; y += 37)
    for (int32_t x = 0; x < 4000; x += 41) {
      const imaging::TRGB p = View->GetIEBitmap()->GetPixel24(x, y);
      ASSERT_EQ(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b, whole.Pixel(x, y)) << x << ", " << y;
    }

  struct Case {
    double Zoom;
    int32_t ViewX, ViewY;
  } cases[] = {{100, 1234, 567}, {25, 100, 80}, {400, 5002, 3001}};
  for (const Case& c : cases) {
    View->SetZoomProperty(c.Zoom);
    View->SetViewXY(c.ViewX, c.ViewY);
    TWindowSurface shot;
    ASSERT_TRUE(ClientOnScreen(shot)) << "zoom " << c.Zoom;
    const int32_t ew = View->ExtentX(), eh = View->ExtentY();
    std::string cmd;
    int32_t ox = 0, oy = 0;
    if (c.Zoom == 100) {
      cmd = "convert " + src + " -crop " + std::to_string(ew) + "x" + std::to_string(eh) + "+" +
            std::to_string(View->ViewX) + "+" + std::to_string(View->ViewY) + " +repage";
    } else if (c.Zoom == 25) {
      // ImageMagick samples column (j + offset) x 4 - 0.5 of each cell: 12.5 % takes its
      // first pixel, as the view's table does.
      cmd = "convert " + src + " -define sample:offset=12.5 -sample 25%";
      ox = View->SnapViewX(View->ViewX);
      oy = View->SnapViewY(View->ViewY);
    } else {
      // Only the visible region is magnified; the scroll position is snapped to a pixel edge.
      cmd = "convert " + src + " -crop " + std::to_string(View->VisibleBitmapWidth) + "x" +
            std::to_string(View->VisibleBitmapHeight) + "+" + std::to_string(View->VisibleBitmapLeft) + "+" +
            std::to_string(View->VisibleBitmapTop) + " +repage -scale 400%";
      ox = View->SnapViewX(View->ViewX) - 4 * View->VisibleBitmapLeft;
      oy = View->SnapViewY(View->ViewY) - 4 * View->VisibleBitmapTop;
    }
    const Picture expected = RunToPPM(cmd);
    ASSERT_GT(expected.W, 0) << cmd;
    int64_t wrong = 0;
    int32_t firstX = -1, firstY = -1;
    for (int32_t y = 0; y < eh; ++y)
      for (int32_t x = 0; x < ew; ++x)
        if ((shot.Pixel(x, y) & 0xFFFFFF) != expected.Pixel(ox + x, oy + y) && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
    EXPECT_EQ(wrong, 0) << "zoom " << c.Zoom << ": first wrong pixel at " << firstX << ", " << firstY;
  }

  // Real clicks on the horizontal scroll bar: its right arrow scrolls one line (one image
  // pixel at 100 %), the trough right of the thumb one page (the client width).
  View->SetZoomProperty(100);
  View->SetViewXY(0, 0);
  TWindowSurface before, after;
  ASSERT_TRUE(ClientOnScreen(before));
  const int32_t barY = View->ClientHeight() + ScrollBarWidth / 2;
  InjectClick(View, View->ClientWidth() - 5, barY);
  ASSERT_TRUE(guix11::PumpUntil([&] { return View->ViewX != 0; }, 500));
  EXPECT_EQ(View->ViewX, 1);
  ASSERT_TRUE(ClientOnScreen(after));
  for (int32_t y = 0; y < after.Height(); y += 3)
    for (int32_t x = 0; x + 1 < after.Width(); x += 3)
      ASSERT_EQ(after.Pixel(x, y) & 0xFFFFFF, before.Pixel(x + 1, y) & 0xFFFFFF) << x << ", " << y;
  InjectClick(View, View->ClientWidth() / 2, barY);
  ASSERT_TRUE(guix11::PumpUntil([&] { return View->ViewX != 1; }, 500));
  EXPECT_EQ(View->ViewX, 1 + View->ExtentX());
}

}  // namespace

namespace {

// A view with layers shows their composition: an opaque layer exactly as ImageMagick places
// it, a translucent one close to ImageMagick's "over". The renderer blends d + a (v - d) / 256
// rounded down where "over" rounds d + a (v - d) / 255: the two part by up to two levels
// where a (v - d) is large.
TEST_F(ViewOnDisplay, LayersShowTheirCompositionOnScreen_Interop) {
  testing_support::TempDir dir;
  const std::string base = dir.File("base.png"), patch = dir.File("patch.png"), fade = dir.File("fade.png");
  testing_support::RunCommand("convert -size 300x200 -seed 4 plasma:fractal -depth 8 -type TrueColor " + base);
  testing_support::RunCommand("convert -size 60x40 gradient:'#ff0000-#00ff00' -depth 8 -type TrueColor " + patch);
  testing_support::RunCommand("convert -size 120x80 gradient:'#ffff00-#0000ff' -alpha set -channel A -fx 'i/w' "
                              "+channel -depth 8 -type TrueColorAlpha " + fade);
  const Picture expected = RunToPPM("convert " + base + " " + patch + " -geometry +20+30 -composite " + fade +
                                    " -geometry +150+90 -compose over -composite");
  ASSERT_EQ(expected.W, 300);

  Form = new TForm(nullptr);
  Form->SetCaption("Layers");
  Form->SetBounds(30, 30, 700, 560);
  View = new TVoradIrView(Form);
  View->SetAlign(TAlign::alClient);
  View->SetParent(Form);
  Form->Show();
  View->GetIO()->LoadFromFile(base);
  const struct {
    const std::string* File;
    int32_t X, Y;
  } layers[] = {{&patch, 20, 30}, {&fade, 150, 90}};
  for (const auto& l : layers) {
    ASSERT_GE(View->AddLayer(), 1);
    View->GetIO()->LoadFromFile(*l.File);
    View->GetCurrentLayer()->PosX = l.X;
    View->GetCurrentLayer()->PosY = l.Y;
  }
  View->SetLayersCurrent(0);
  View->Update();
  TWindowSurface shot;
  ASSERT_TRUE(ClientOnScreen(shot));
  const int32_t ox = View->ImageOffsetX, oy = View->ImageOffsetY;
  ASSERT_GE(shot.Width(), ox + 300);
  ASSERT_GE(shot.Height(), oy + 200);
  int32_t worst = 0, wrongOpaque = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      const uint32_t got = shot.Pixel(ox + x, oy + y), want = expected.Pixel(x, y);
      const bool translucent = x >= 150 && y >= 90;
      for (int s = 0; s < 24; s += 8) {
        const int32_t d = std::abs(int32_t((got >> s) & 0xFF) - int32_t((want >> s) & 0xFF));
        if (translucent)
          worst = std::max(worst, d);
        else
          wrongOpaque += d != 0;
      }
    }
  EXPECT_EQ(wrongOpaque, 0);
  EXPECT_LE(worst, 2);
}

}  // namespace
