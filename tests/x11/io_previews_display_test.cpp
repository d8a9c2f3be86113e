// The parameters preview dialog on a real display: every page, in both sizes of the dialog,
// shows each of its controls inside the form's window on the screen.
#include <gtest/gtest.h>

#include <string>

#include "gui_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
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
      io.IEBitmap()->Allocate(64, 48, imaging::ie24RGB);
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

}  // namespace
