// The baker's commands that throw work away or write a file, chosen from its menus with the
// mouse on a real X server (run under xvfb-run): turning and mirroring the source picture,
// saving the composed source, loading a texture, and resetting the texture with or without
// the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/imaging_adapter.h"
#include "app/texture_bitmaps.h"
#include "app_window_fixture.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"

namespace {

struct TBGR {
  int B, G, R;
  bool operator==(const TBGR&) const = default;
};

// Pixel (x, y) of a 32-bit bitmap, row 0 at the top.
TBGR At(platform::TBitmap& B, int32_t X, int32_t Y) {
  const uint8_t* p = B.ScanLine(Y) + X * 4;
  return {p[0], p[1], p[2]};
}

std::vector<TBGR> AllPixels(platform::TBitmap& B) {
  std::vector<TBGR> out;
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x) out.push_back(At(B, x, y));
  return out;
}

class AppCommands : public guix11::AppShownWindowTest {
protected:
  void LoadSourcePicture(const std::string& Fixture) {
    AnswerOpen(testing_support::FixturePath("app/" + Fixture));
    Choose("Source", {"Load..."});
    Settle();
    ASSERT_TRUE(Form->HasSource());
  }
  // Paints a texture pair in one colour, as work the user would lose.
  static void Paint(platform::TBitmap& Color, uint8_t R, uint8_t G, uint8_t B) {
    for (int32_t y = 0; y < Color.Height(); ++y) {
      uint8_t* p = Color.ScanLine(y);
      for (int32_t x = 0; x < Color.Width(); ++x) p[x * 4] = B, p[x * 4 + 1] = G, p[x * 4 + 2] = R;
    }
  }
};

// Rotate turns the picture a quarter counter-clockwise; the flips mirror it across and
// upside down. Each is checked against the picture as it was before the command.
TEST_F(AppCommands, SourceRotateAndFlipsTurnTheSourcePicture) {
  LoadSourcePicture("cylinder_32x128.png");
  struct Case {
    const char* Item;
    bool Swaps;  // width and height change places
    // Where pixel (x, y) of the result came from in a W x H picture.
    std::function<std::pair<int32_t, int32_t>(int32_t X, int32_t Y, int32_t W, int32_t H)> From;
  };
  const Case cases[] = {
      {"Rotate", true, [](int32_t X, int32_t Y, int32_t W, int32_t) { return std::pair{W - 1 - Y, X}; }},
      {"Flip Horizontal", false, [](int32_t X, int32_t Y, int32_t W, int32_t) { return std::pair{W - 1 - X, Y}; }},
      {"Flip Vertical", false, [](int32_t X, int32_t Y, int32_t, int32_t H) { return std::pair{X, H - 1 - Y}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    platform::TBitmap before;
    before.Assign(Form->SourceImage.get());
    const int32_t w = before.Width(), h = before.Height();
    ASSERT_NE(At(before, 0, 0), At(before, w - 1, h - 1)) << "the picture must tell its corners apart";
    Choose("Source", {c.Item});
    Settle();
    platform::TBitmap& after = *Form->SourceImage;
    ASSERT_EQ(after.Width(), c.Swaps ? h : w);
    ASSERT_EQ(after.Height(), c.Swaps ? w : h);
    int wrong = 0;
    for (int32_t y = 0; y < after.Height(); ++y)
      for (int32_t x = 0; x < after.Width(); ++x) {
        const auto [sx, sy] = c.From(x, y, w, h);
        wrong += !(At(after, x, y) == At(before, sx, sy));
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Save... writes the composed source preview; the PNG type replaces what extension was typed.
TEST_F(AppCommands, SourceSaveWritesTheComposedPreview) {
  LoadSourcePicture("gradient_256x256.png");
  testing_support::TempDir dir;
  AnswerSave(dir.File("placed.tga"), 1);
  Choose("Source", {"Save..."});
  Settle();
  EXPECT_EQ(Form->SourceFileName, "placed.png");
  imaging::TIEBitmap saved;
  app::LoadImageFile(dir.File("placed.png"), saved, nullptr);
  platform::TBitmap back;
  app::ImageToBitmap32(saved, back);
  platform::TBitmap& composed = Form->Source.ComposedPreview;
  ASSERT_EQ(back.Width(), composed.Width());
  ASSERT_EQ(back.Height(), composed.Height());
  EXPECT_TRUE(AllPixels(back) == AllPixels(composed)) << "the file is not the composed preview";
}

// Load... replaces the texture (base and shown) with the picture stretched to the texture size.
TEST_F(AppCommands, TextureLoadReplacesThePaintedTexture) {
  const int32_t t = Form->Settings.TextureSize;
  // A picture of the texture's own size, written by the program itself: loading it back
  // must give these pixels, give or take the resampler's rounding.
  platform::TBitmap picture;
  picture.SetPixelFormat(platform::TPixelFormat::pf32bit);
  picture.SetSize(t, t);
  for (int32_t y = 0; y < t; ++y) {
    uint8_t* p = picture.ScanLine(y);
    for (int32_t x = 0; x < t; ++x)
      p[x * 4] = static_cast<uint8_t>(y / 2), p[x * 4 + 1] = 90, p[x * 4 + 2] = static_cast<uint8_t>(x / 2);
  }
  testing_support::TempDir dir;
  app::SaveTexture(dir.File("painted.png"), picture, nullptr);
  Paint(*Form->ResultColor, 255, 0, 0);
  Paint(*Form->BaseColor, 255, 0, 0);

  AnswerOpen(dir.File("painted.png"));
  Choose("Texture", {"Load..."});
  Settle();
  EXPECT_EQ(Form->TextureFileName, "painted.png");
  int worst = 0;
  for (platform::TBitmap* shown : {Form->ResultColor.get(), Form->BaseColor.get()})
    for (int32_t y = 0; y < t; y += 7)
      for (int32_t x = 0; x < t; x += 7) {
        const TBGR got = At(*shown, x, y), want = At(picture, x, y);
        worst = std::max({worst, std::abs(got.R - want.R), std::abs(got.G - want.G), std::abs(got.B - want.B)});
      }
  EXPECT_LE(worst, 2);
  EXPECT_TRUE(PumpUntil([&] { return !Form->TextureDirty; })) << "the loaded texture was not uploaded";
}

// Reset and Mesh both discard the painted texture: Reset draws the grid again, Mesh turns
// the grid off (or on again) and resets.
TEST_F(AppCommands, TextureResetAndMeshStartTheTextureOver) {
  const int32_t t = Form->Settings.TextureSize;
  ASSERT_EQ(t, 512);
  const TBGR white{255, 255, 255}, red{0, 0, 255}, blue{255, 0, 0}, black{0, 0, 0}, grey{128, 128, 128};
  // Columns of the 32 x 32 grid at 512 (two pixels per inner line) and a cell's middle.
  const std::vector<std::pair<int32_t, TBGR>> gridColumns = {
      {0, red}, {15, grey}, {16, grey}, {31, black}, {32, black}, {63, blue}, {64, blue},
      {255, red}, {256, red}, {511, red}, {8, white}, {40, white}};
  struct Case {
    const char* Item;
    bool GridAfter;
  };
  const Case cases[] = {{"Reset", true}, {"Mesh", false}, {"Reset", false}, {"Mesh", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    Paint(*Form->ResultColor, 10, 20, 30);
    Paint(*Form->BaseColor, 10, 20, 30);
    Form->TextureFileName = "painted.png";
    Choose("Texture", {c.Item});
    Settle();
    EXPECT_EQ(Form->Settings.MeshTextureOn, c.GridAfter);
    EXPECT_EQ(Form->ActTextureMesh->Checked(), c.GridAfter);
    EXPECT_EQ(Form->TextureFileName, "");
    for (platform::TBitmap* texture : {Form->ResultColor.get(), Form->BaseColor.get()})
      for (const auto& [x, colour] : gridColumns) {
        const TBGR want = c.GridAfter ? colour : white;
        EXPECT_TRUE(At(*texture, x, 100) == want) << "column " << x;
      }
    EXPECT_TRUE(PumpUntil([&] { return !Form->TextureDirty; })) << "the reset texture was not uploaded";
  }
}

}  // namespace
