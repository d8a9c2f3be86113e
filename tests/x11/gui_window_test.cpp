// A real window on an X server: a form with a menu, track bars and a custom-drawn
// control appears, and a screenshot shows the control's canvas pixels exactly.
#include <gtest/gtest.h>

#include "gui_display.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen_capture.h"
#include "platform/gui/timer.h"

using namespace platform;

namespace {

// Diagonal stripes of three colours: every pixel depends on its position.
class TStripes : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  int Paints = 0;
  void Paint() override {
    ++Paints;
    TCanvas* c = Canvas();
    const TColor colours[3] = {static_cast<TColor>(0x00204080), static_cast<TColor>(0x0080C020),
                               static_cast<TColor>(0x00F0F0F0)};
    for (int32_t y = 0; y < ClientHeight(); ++y)
      for (int32_t x = 0; x < ClientWidth(); ++x) c->SetPixels(x, y, colours[(x + y) / 4 % 3]);
  }
};

TEST(GuiWindow, FormWithMenuTrackBarsAndCustomControlShowsTheCanvasPixels) {
  if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
  auto* f = new TForm(nullptr);
  f->SetCaption("RAVELT");
  f->SetBounds(40, 40, 300, 200);
  auto* menu = new TMainMenu(f);
  auto* file = NewItem(f, "File");
  menu->Items()->Add(file);
  file->Add(NewItem(f, "Exit"));
  f->SetMenu(menu);
  f->SetClientWidth(320);
  f->SetClientHeight(200);
  for (int i = 0; i < 2; ++i) {
    auto* t = new TTrackBar(f);
    t->SetBounds(10, 10 + 50 * i, 150, 45);
    t->SetRange(0, 20);
    t->SetPosition(5 + 10 * i);
    t->SetParent(f);
  }
  auto* view = new TStripes(f);
  view->SetBounds(180, 20, 97, 61);
  view->SetParent(f);
  f->Show();

  // The loop runs until the window is on the display and shows the painted control;
  // a timer keeps it turning while the server maps and exposes the window.
  TTimer tick(nullptr);
  tick.SetInterval(10);
  tick.OnTimer = [](TObject*) {};
  TWindowSurface shot;
  bool same = false;
  for (int round = 0; round < 400 && !same; ++round) {
    Application->HandleMessage();
    if (view->Paints == 0) continue;
    const TRect r = ControlScreenRect(view);
    if (r.Width() != 97 || !GrabScreen(r, shot)) continue;
    same = true;
    for (int32_t y = 0; y < 61 && same; ++y)
      for (int32_t x = 0; x < 97 && same; ++x)
        same = (shot.Pixel(x, y) & 0xFFFFFF) == (view->Surface().Pixel(x, y) & 0xFFFFFF);
  }
  EXPECT_TRUE(same) << "the screen does not show the canvas pixels";
  // On a live display the loop still reaches its idle step.
  int idles = 0;
  Application->OnIdle = [&](TObject*, bool&) {
    if (++idles == 3) Application->Terminate();
  };
  Application->Run();
  Application->OnIdle = nullptr;
  EXPECT_EQ(idles, 3);
  EXPECT_EQ(view->Surface().Pixel(0, 0) & 0xFFFFFF, 0x804020u);
  EXPECT_EQ(view->Surface().Pixel(4, 0) & 0xFFFFFF, 0x20C080u);
  delete f;
  // The terminated application object gives way to a fresh one for later tests.
  delete Application;
  Application = new TApplication(nullptr);
}

}  // namespace

namespace {

TEST(GuiWindow, ModalDialogOnTheDisplayEndsWithItsResult) {
  if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
  TForm dlg(nullptr);
  dlg.SetCaption("Version infomation");
  dlg.SetBorderStyle(TFormBorderStyle::bsDialog);
  dlg.SetClientWidth(299);
  dlg.SetClientHeight(199);
  const uint32_t done = RegisterWindowMessage("RaveltX11DialogDone");
  dlg.SetMessageHandler(done, [&](TMessage&) { dlg.SetModalResult(mrOk); });
  PostMessage(dlg.Handle(), done, 0, 0);
  EXPECT_EQ(dlg.ShowModal(), mrOk);
  EXPECT_FALSE(dlg.Visible());
}

}  // namespace
