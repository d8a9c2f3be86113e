// The view's flood-fill magic wand against ImageMagick's flood fill from the same point on a
// two-colour picture that ImageMagick draws: both take the same number of pixels.
#include <gtest/gtest.h>

#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"
#include "imaging/core/ie_mask.h"
#include "imaging/io/ie_io.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

// Draws one picture with ImageMagick, then for each seed point counts the pixels its flood fill
// alters and compares that with the bits set in the view's selection mask. Each pass overwrites
// the filled image and builds its own view, so no selection carries over between seeds.
TEST_F(ViewTest, MagicWandFloodFillTakesWhatImageMagickFloodFillChanges_Interop) {
  if (!testing_support::ToolInstalled("convert")) GTEST_SKIP() << "ImageMagick not installed";
  testing_support::TempDir dir;
  const std::string src = dir.File("two.png");
  // Without antialiasing the edges have no grey pixels, which could make the two fills stop at
  // different places.
  testing_support::RunCommand("convert -size 90x70 xc:white +antialias -fill black -draw \"circle 30,35 30,12\" "
                              "-draw \"rectangle 62,8 84,60\" -type TrueColor " + src);
  // One seed each in the white background, the circle (centre 30,35, radius 23) and the rectangle.
  const struct {
    int32_t X, Y;
  } seeds[] = {{2, 2}, {30, 35}, {70, 30}};
  for (const auto& s : seeds) {
    const std::string filled = dir.File("filled.png");
    // Red is in neither shape nor background, so each filled pixel counts as changed.
    testing_support::RunCommand("convert " + src + " -fill red -draw \"color " + std::to_string(s.X) + "," +
                                std::to_string(s.Y) + " floodfill\" " + filled);
    // compare prints its count to stderr and exits non-zero when images differ, hence the redirect
    // and the trailing true.
    const std::string diff =
        testing_support::RunCommand("compare -metric AE " + src + " " + filled + " null: 2>&1; true");
    const int32_t changed = std::stoi(diff);
    ASSERT_GT(changed, 0);

    TVoradIrView* v = MakeView(120, 100);
    v->GetIO()->LoadFromFile(src);
    ASSERT_EQ(v->GetIEBitmap()->Width(), 90);
    v->SelectionBase = iesbBitmap;
    v->MagicWandMode = 1;
    v->SelectMagicWand(s.X, s.Y, 0);
    TIEMask& m = *v->SelectionMask();
    int32_t n = 0;
    for (int32_t y = 0; y < m.Height(); ++y)
      for (int32_t x = 0; x < m.Width(); ++x) n += m.IsPixelSet(x, y) ? 1 : 0;
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(n, changed) << s.X << "," << s.Y;
    delete Form;
    Form = nullptr;
  }
}
