// Painting the view: the copy of the back buffer onto the window surface and what a paint
// draws over it.
#include <gtest/gtest.h>

#include "imaging/core/ie_bitmap.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

uint32_t Shown(TVoradIrView* V, int32_t X, int32_t Y) { return V->Surface().Pixel(X, Y) & 0xFFFFFF; }

// A 1-bit image of W x H whose pixel (x, y) is white when (x + 2y) % 5 is 0.
void StripeOneBit(TIEBitmap& B, int32_t W, int32_t H) {
  B.Allocate(W, H, ie1g);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < W; ++x)
      if ((x + 2 * y) % 5 == 0)
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else
        row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
  }
}

}  // namespace

// A back buffer of one bit per pixel is shown black and white, also through the navigator's
// shaded copy (which darkens only outside its rectangle, here nowhere: no rectangle yet).
TEST_F(ViewTest, OneBitBackBufferIsCopiedBlackAndWhite) {
  for (uint8_t options : {uint8_t(0), uint8_t(2)}) {
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 50, 50);
    v->Paint();
    v->IsNavigator = options != 0;
    v->NavigatorOptions = options;
    v->SelectionScreenRect = platform::Rect(0, 0, 100, 100);
    v->Layer(0)->DrawnRect[2] = v->Layer(0)->DrawnRect[3] = 0;
    const int32_t w = v->ExtentX(), h = v->ExtentY();
    StripeOneBit(*v->BackBuffer(), w, h);
    v->BackBufferDirty = false;
    v->FullRepaint = true;
    v->Paint();
    for (int32_t y = 0; y < h; y += 7)
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(Shown(v, x, y), (x + 2 * y) % 5 == 0 ? 0xFFFFFFu : 0u) << x << "," << y << " " << int(options);
    // Composed again, the buffer is 24-bit once more.
    v->BackBufferDirty = true;
    v->Paint();
    EXPECT_EQ(v->BackBuffer()->PixelFormat(), ie24RGB);
    const TRGB p = v->GetIEBitmap()->GetPixel24(3, 4);
    const int32_t* d = v->Layer(0)->DrawnRect;
    EXPECT_EQ(Shown(v, d[0] + 3, d[1] + 4), uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    delete Form;
    Form = nullptr;
  }
}
