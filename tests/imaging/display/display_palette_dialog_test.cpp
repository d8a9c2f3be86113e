// The palette dialog on the offscreen desktop: layout, which entry the pointer
// highlights, the squares on the form's surface, and how the modal loop ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/display/ie_palette_dialog.h"
#include "platform/gui/application.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/screen_capture.h"

namespace imaging {
namespace {

using namespace platform;

// Entry i is a colour of its own: red i * 9, green 255 - i, blue 100 + i % 50.
std::vector<TRGB> MakePalette(int32_t Count) {
  std::vector<TRGB> p(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) {
    p[size_t(i)].r = uint8_t(i * 9);
    p[size_t(i)].g = uint8_t(255 - i);
    p[size_t(i)].b = uint8_t(100 + i % 50);
  }
  return p;
}

uint32_t Px(TColor C) { return 0xFF000000u | platform::ColorToPixel(C); }
uint32_t Px(const TRGB& C) { return 0xFF000000u | uint32_t(C.r) << 16 | uint32_t(C.g) << 8 | C.b; }

class PaletteDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The windowing layer, offscreen, as the window tests start it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
      const std::string dir =
          (std::filesystem::temp_directory_path() / ("ravelt-imaging-" + std::to_string(getpid()))).string();
      std::filesystem::create_directories(dir);
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    InitGuiUnit();  // stopped when the whole program ends (main.cpp)
  }

  void SetUp() override {
    delete Application;
    Application = new TApplication(nullptr);
    SetDialogScript(&Script);
  }
  void TearDown() override {
    delete Dialog;
    Dialog = nullptr;
    Application->ProcessMessages();
    SetDialogScript(nullptr);
  }

  TVoradIrPaletteDialog* MakeDialog(int32_t Count) {
    Colours = MakePalette(Count);
    Dialog = new TVoradIrPaletteDialog(nullptr);
    Dialog->SetPalette(Colours, Count);
    return Dialog;
  }

  TDialogScript Script;
  std::vector<TRGB> Colours;
  TVoradIrPaletteDialog* Dialog = nullptr;
};

TEST_F(PaletteDialogTest, WindowIsBuiltInCode) {
  TVoradIrPaletteDialog* d = MakeDialog(16);
  EXPECT_EQ(d->Width(), 520);
  EXPECT_EQ(d->Height(), 199);
  EXPECT_EQ(d->Caption(), "Palette");
  EXPECT_EQ(d->BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(d->Position, TPosition::poScreenCenter);
  EXPECT_EQ(d->SelectedIndex, -1);
  ASSERT_NE(d->CancelButton, nullptr);
  EXPECT_EQ(d->CancelButton->Owner(), d);
  EXPECT_EQ(d->CancelButton->Caption(), "&Cancel");
  EXPECT_EQ(d->CancelButton->BoundsRect(), Rect(4, 136, 79, 161));
  EXPECT_TRUE(d->CancelButton->Cancel);
  EXPECT_EQ(d->CancelButton->ModalResult, mrCancel);
  // The drawing surface is the whole client area.
  EXPECT_EQ(d->ClientSurface()->BoundsRect(), d->ClientRect());
}

TEST_F(PaletteDialogTest, PointerPositionPicksTheEntry) {
  struct Case {
    int32_t Count, X, Y, Selected;
  } cases[] = {
      {16, 17, 1, 1},    {40, 1, 17, 32},   {32, 1, 17, -1},  {33, 1, 17, 32},  {16, 0, 0, 0},
      {16, 16, 16, 0},   {40, 17, 17, 33},  {16, 88, 8, 5},   {16, 96, 8, 5},   {16, 97, 8, 6},
      {16, -20, 5, -1},  {16, 5, -20, -1},  {16, 300, 5, -1}, {16, 5, 160, -1},
      // The column is not limited to the grid: past its right edge the index runs on.
      {256, 529, 1, 33},
  };
  for (const Case& c : cases) {
    TVoradIrPaletteDialog* d = MakeDialog(c.Count);
    d->HighlightAt(d, {}, c.X, c.Y);
    EXPECT_EQ(d->SelectedIndex, c.Selected) << c.Count << " colours at " << c.X << ", " << c.Y;
    delete Dialog;
    Dialog = nullptr;
  }
}

TEST_F(PaletteDialogTest, MovingOffTheColoursKeepsTheHighlight) {
  TVoradIrPaletteDialog* d = MakeDialog(16);
  d->HighlightAt(d, {}, 40, 8);
  EXPECT_EQ(d->SelectedIndex, 2);
  d->HighlightAt(d, {}, 400, 8);  // right of the last colour
  d->HighlightAt(d, {}, 40, 150);  // below the grid
  EXPECT_EQ(d->SelectedIndex, 2);
}

TEST_F(PaletteDialogTest, HoveredSquareIsOutlinedInBlackOnTheFormSurface) {
  TVoradIrPaletteDialog* d = MakeDialog(16);
  d->Show();
  InjectMouseMove(d, 88, 8);
  EXPECT_EQ(d->SelectedIndex, 5);
  d->ClientSurface()->Update();
  const TWindowSurface& s = d->ClientSurface()->Surface();
  ASSERT_EQ(s.Width(), d->ClientWidth());
  ASSERT_EQ(s.Height(), d->ClientHeight());
  const uint32_t background = Px(d->Color());
  // Entry 5 covers exactly x 81..95, y 1..15: a black outline around its colour.
  for (int32_t y = 0; y <= 16; ++y)
    for (int32_t x = 80; x <= 96; ++x) {
      uint32_t want = background;
      if (x >= 81 && x <= 95 && y >= 1 && y <= 15)
        want = (x == 81 || x == 95 || y == 1 || y == 15) ? Px(clBlack) : Px(Colours[5]);
      ASSERT_EQ(s.Pixel(x, y) | 0xFF000000u, want) << "at " << x << ", " << y;
    }
  // The others keep a white outline; nothing is drawn past the last colour.
  EXPECT_EQ(s.Pixel(65, 1) | 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(s.Pixel(72, 8) | 0xFF000000u, Px(Colours[4]));
  EXPECT_EQ(s.Pixel(241, 1) | 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(s.Pixel(257, 1) | 0xFF000000u, background);
  EXPECT_EQ(s.Pixel(8, 24) | 0xFF000000u, background);

  // The window shows those pixels.
  TWindowSurface shot;
  ASSERT_TRUE(GrabControl(d->ClientSurface(), shot));
  EXPECT_EQ(shot.Pixel(81, 1) | 0xFF000000u, Px(clBlack));
  EXPECT_EQ(shot.Pixel(88, 8) | 0xFF000000u, Px(Colours[5]));
  EXPECT_EQ(shot.Pixel(65, 1) | 0xFF000000u, 0xFFFFFFFFu);
}

TEST_F(PaletteDialogTest, ClickAfterHighlightPicksTheColour) {
  TVoradIrPaletteDialog* d = MakeDialog(16);
  Script.Answer([&](TDialogRequest&) {
    InjectMouseMove(d, 88, 8);
    // A click anywhere on the form picks the highlighted colour, here right of the grid.
    InjectClick(d, 400, 8);
    return 0;
  });
  EXPECT_TRUE(d->Execute());
  EXPECT_EQ(d->SelectedIndex, 5);
  EXPECT_EQ(d->SelectedColor, TColor(Colours[5].r | Colours[5].g << 8 | Colours[5].b << 16));
}

TEST_F(PaletteDialogTest, ClickBeforeAnyHighlightDoesNothing) {
  TVoradIrPaletteDialog* d = MakeDialog(16);
  d->SelectedColor = 0x123456;
  d->PickColor(d);
  EXPECT_EQ(d->ModalResult(), mrNone);
  EXPECT_EQ(d->SelectedColor, 0x123456);

  // Entering below the grid and clicking there neither highlights nor picks.
  Script.Answer([&](TDialogRequest&) {
    InjectClick(d, 200, 150);
    EXPECT_EQ(d->ModalResult(), mrNone);
    return 0;
  });
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->SelectedIndex, -1);
  EXPECT_EQ(d->SelectedColor, 0x123456);
}

TEST_F(PaletteDialogTest, CancelEscapeAndCloseReturnFalse) {
  struct Way {
    const char* Name;
    void (*End)(TVoradIrPaletteDialog*);
  } ways[] = {
      {"Cancel button", [](TVoradIrPaletteDialog* d) { InjectClick(d->CancelButton, 10, 10); }},
      {"Escape", [](TVoradIrPaletteDialog* d) { InjectKey(d, VK_ESCAPE); }},
      {"close box", [](TVoradIrPaletteDialog* d) { d->Close(); }},
  };
  for (const Way& w : ways) {
    TVoradIrPaletteDialog* d = MakeDialog(16);
    Script.Answer([&](TDialogRequest&) {
      InjectMouseMove(d, 40, 8);
      w.End(d);
      return 0;
    });
    EXPECT_FALSE(d->Execute()) << w.Name;
    EXPECT_EQ(d->ModalResult(), mrCancel) << w.Name;
    EXPECT_EQ(d->SelectedIndex, 2) << w.Name;
    delete Dialog;
    Dialog = nullptr;
  }
}

TEST_F(PaletteDialogTest, CountBeyondTheEntriesIsCut) {
  Colours = MakePalette(10);
  Dialog = new TVoradIrPaletteDialog(nullptr);
  Dialog->SetPalette(Colours, 300);
  EXPECT_EQ(Dialog->ColorCount, 10);
  Dialog->HighlightAt(Dialog, {}, 17 + 16 * 12, 1);
  EXPECT_EQ(Dialog->SelectedIndex, -1);
}

}  // namespace
}  // namespace imaging
