// The parameters preview dialog on a real display: every page, in both sizes of the dialog,
// shows each of its controls inside the form's window on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/ie_palette_dialog.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen_capture.h"

using namespace platform;

namespace {

class PreviewsOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    imaging::IEStaticInit();
    Started = true;
    SetDialogScript(&Script);
  }
  void TearDown() override {
    SetDialogScript(nullptr);
    if (Application) Application->ProcessMessages();
    if (Started) imaging::IEStaticFinal();
  }
  bool Started = false;
  TDialogScript Script;
};

TEST_F(PreviewsOnDisplay, EveryPageShowsItsControlsInsideTheForm) {
  const imaging::TIEFileType types[] = {3, 1, 2, 5, 4, 8, 11, 14};
  for (bool simplified : {false, true}) {
    for (imaging::TIEFileType type : types) {
      SCOPED_TRACE("file type " + std::to_string(type) + (simplified ? " simplified" : ""));
      imaging::TVoradIrIO io(nullptr);
      EXPECT_TRUE(io.IEBitmap()->Allocate(64, 48, imaging::ie24RGB));
      io.IEBitmap()->Fill(0x336699);
      io.SimplifiedParamsDialogs = simplified;
      io.PreviewsParams = imaging::ioppApplyButton;
      io.Params().FileType = type;
      Script.Answer([&](TDialogRequest& r) -> int32_t {
        auto* f = static_cast<imaging::TfIOPreviews*>(r.Dialog);
        TWindowSurface shot;
        TRect form;
        // Let the window show what the controls hold now.
        for (int i = 0; i < 20; ++i) Application->ProcessMessages();
        const bool shown = guix11::PumpUntil(
            [&] {
              form = ControlScreenRect(f);
              return !form.IsEmpty() && GrabScreen(form, shot);
            },
            2000);
        EXPECT_TRUE(shown);
        EXPECT_EQ(shot.Width(), form.Width());
        EXPECT_EQ(shot.Height(), form.Height());
        int32_t placed = 0;
        for (int32_t i = 0; i < f->ComponentCount(); ++i) {
          auto* c = dynamic_cast<TControl*>(f->Components(i));
          if (!c || !c->Showing()) continue;
          const TRect s = ControlScreenRect(c);
          if (s.IsEmpty()) continue;  // drawn by its parent
          ++placed;
          EXPECT_TRUE(s.Left >= form.Left && s.Top >= form.Top && s.Right <= form.Right && s.Bottom <= form.Bottom)
              << c->ClassName() << " \"" << c->Caption() << "\"";
        }
        // The buttons, the previews, the page control and the page's own controls at least.
        EXPECT_GT(placed, 10);
        if (const char* dump = getenv("PREVIEWS_SHOT")) {
          FILE* out = fopen((std::string(dump) + std::to_string(type) + (simplified ? "s" : "") + ".ppm").c_str(), "wb");
          fprintf(out, "P6 %d %d 255\n", shot.Width(), shot.Height());
          for (int32_t y = 0; y < shot.Height(); ++y)
            for (int32_t x = 0; x < shot.Width(); ++x) {
              const uint32_t p = shot.Pixel(x, y);
              const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
              fwrite(rgb, 1, 3, out);
            }
          fclose(out);
        }
        return mrCancel;
      });
      io.DoPreviews(imaging::ppAUTO);
    }
  }
}

// The user ticks "Transparent", types a delay and clicks the transparent colour's swatch,
// picking the third colour of the palette with the mouse: when the palette closes the page
// still shows what he entered, and OK writes it with the colour.
TEST_F(PreviewsOnDisplay, PickingFromThePaletteKeepsWhatTheUserEntered) {
  imaging::TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(64, 48, imaging::ie24RGB));
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) io.IEBitmap()->SetPixel24(x, y, imaging::TRGB{uint8_t(x * 4), uint8_t(y * 5), 99});
  io.SimplifiedParamsDialogs = false;
  io.Params().FileType = 2;
  io.Params().BitsPerSample = 4;
  io.Params().SamplesPerPixel = 1;
  imaging::TRGB picked{};
  auto settle = [] {
    for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  };
  Script.Answer([&](TDialogRequest& r) -> int32_t {
    auto* f = static_cast<imaging::TfIOPreviews*>(r.Dialog);
    settle();
    InjectClick(f->CheckBox4, 6, 8);
    EXPECT_TRUE(f->CheckBox4->Checked());
    f->Edit12->SetText("25");
    InjectClick(f->Button3, 10, 10);
    Script.Answer([&](TDialogRequest& p) -> int32_t {
      auto* d = static_cast<imaging::TVoradIrPaletteDialog*>(p.Dialog);
      settle();
      InjectMouseMove(d->ClientSurface(), 16 * 2 + 5, 5);
      InjectClick(d->ClientSurface(), 16 * 2 + 5, 5);
      if (d->Palette) picked = d->Palette[2];
      return mrCancel;  // unless the click picked a colour
    });
    InjectClick(f->Panel3, 10, 10);
    settle();
    EXPECT_EQ(f->PageControl1->ActivePage(), f->TabSheetGIF1);
    EXPECT_TRUE(f->CheckBox4->Checked());
    EXPECT_EQ(f->Edit12->Text(), "25");
    InjectClick(f->Button1, 10, 10);
    return mrCancel;  // unless OK was clicked
  });
  ASSERT_TRUE(io.DoPreviews(imaging::ppAUTO));
  EXPECT_TRUE(io.Params().GIFTransparent);
  EXPECT_EQ(io.Params().GIFDelayTime, 25);
  const imaging::TRGB c = io.Params().GIFTranspColor;
  EXPECT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({picked.r, picked.g, picked.b}));
}

// The JPEG 2000 page's rate bar on the screen: its thumb is drawn 10 pixels across the channel
// (the style paints a little inside that), the user drags it along the channel with the mouse
// and OK writes the rate it was dropped at.
TEST_F(PreviewsOnDisplay, DraggingTheRateThumbSetsTheRate) {
  imaging::TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(64, 48, imaging::ie24RGB));
  io.IEBitmap()->Fill(0x336699);
  io.SimplifiedParamsDialogs = false;
  io.Params().FileType = imaging::ioJ2K;
  io.Params().J2000Rate = 0.2;
  int32_t dropped = -1;
  Script.Answer([&](TDialogRequest& r) -> int32_t {
    auto* f = static_cast<imaging::TfIOPreviews*>(r.Dialog);
    TTrackBar* t = f->TrackBar1;
    const int32_t from = t->ValueToPixel(t->Position()), to = t->ValueToPixel(700), y = t->ClientHeight() / 2;
    TWindowSurface before, now;
    TRect bar;
    EXPECT_TRUE(guix11::PumpUntil(
        [&] {
          bar = ControlScreenRect(t);
          return !bar.IsEmpty() && GrabScreen(bar, before);
        },
        2000));
    EXPECT_EQ(t->Position(), 200);
    const TShiftState held{TShiftStateItem::ssLeft};
    InjectMouseDown(t, TMouseButton::mbLeft, from, y);
    InjectMouseMove(t, (from + to) / 2, y, held);
    InjectMouseMove(t, to, y, held);
    InjectMouseUp(t, TMouseButton::mbLeft, to, y);
    dropped = t->Position();
    EXPECT_EQ(dropped, t->PixelToValue(to));
    // The rows of the old thumb's column that change once the thumb has left it.
    int32_t run = 0;
    guix11::PumpUntil(
        [&] {
          if (!GrabScreen(bar, now)) return false;
          int32_t first = 0;
          while (first < now.Height() && now.Pixel(from, first) == before.Pixel(from, first)) ++first;
          int32_t last = first;
          while (last + 1 < now.Height() && now.Pixel(from, last + 1) != before.Pixel(from, last + 1)) ++last;
          run = first < now.Height() ? last - first + 1 : 0;
          return run > 0;
        },
        2000);
    EXPECT_NEAR(run, 10, 3);
    InjectClick(f->Button1, 10, 10);
    return mrCancel;  // unless OK was clicked
  });
  ASSERT_TRUE(io.DoPreviews(imaging::ppAUTO));
  EXPECT_EQ(io.Params().J2000Rate, dropped / 1000.0);
}

}  // namespace
