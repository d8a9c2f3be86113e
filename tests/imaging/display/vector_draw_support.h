// Shared pieces of the vector drawing and composition tests: a vector view on a form, white
// targets, pixel reads and one object of each kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/font_engine.h"
#include "tests/imaging/display/view_fixture.h"

namespace vectortest {

// Builds the scene for the drawing tests: a form with a view V, white 24-bit targets and pixel
// reads as one number. A test fills in a record, appends it to a view, draws it through the
// returned handle and checks the target's pixels. V gets no bounds, parent or window here, which
// is enough for drawing in bitmap pixels; zoomed drawing uses a view from MakeVect, given its
// image by LoadWhite. Both views are constructed with Form, so SetUp has to create that first.
class VectorDrawTest : public viewtest::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(800);
    Form->SetClientHeight(600);
    V = new imaging::TVoradIrVect(Form);
  }

  // A vector view with a client area of W x H, its window made.
  imaging::TVoradIrVect* MakeVect(int32_t W, int32_t H) {
    auto* v = new imaging::TVoradIrVect(Form);
    // The bounds include the view's border, so a client width of 200 needs 204.
    v->SetBounds(0, 0, W + 4, H + 4);
    v->SetParent(Form);
    // The window is made inside the parent's, so the parent has to be set by now.
    v->HandleNeeded();
    return v;
  }

  imaging::TVoradIrVect* V = nullptr;
};

inline std::unique_ptr<platform::TBitmap> WhiteTBitmap(int32_t W, int32_t H, uint8_t Value = 255) {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(platform::TPixelFormat::pf24bit);
  b->SetSize(W, H);
  // Fills 3 bytes a pixel, which relies on the format set above; a Value of 128 gives the grey
  // 0x808080.
  for (int32_t y = 0; y < H; ++y) std::fill(b->ScanLine(y), b->ScanLine(y) + 3 * W, Value);
  return b;
}

// 0xRRGGBB of a 24-bit pixel.
inline uint32_t Pixel(platform::TBitmap& B, int32_t x, int32_t y) {
  const uint8_t* p = B.ScanLine(y) + 3 * x;
  // The bytes lie blue, green, red, while pen and brush colours keep red in the low byte: a brush
  // of 0x0000FF reads back here as 0xFF0000.
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline uint32_t Pixel(imaging::TIEBitmap& B, int32_t x, int32_t y) {
  const imaging::TRGB c = B.GetPixel24(x, y);
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

inline imaging::TIEVObjectRec Object(imaging::TIEVObjKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  imaging::TIEVObjectRec r;
  r.Kind = Kind;
  r.X1 = X1;
  r.Y1 = Y1;
  r.X2 = X2;
  r.Y2 = Y2;
  return r;
}

inline platform::TLogFont TestFont(int32_t Height) {
  platform::TLogFont lf;
  lf.SetFaceName(platform::kTestFaceName);
  // As in a Windows LOGFONT, a negative height measures the characters and a positive one the
  // whole cell.
  lf.lfHeight = Height;
  return lf;
}

inline void LoadWhite(imaging::TVoradIrView* V, int32_t W, int32_t H) {
  imaging::TIEBitmap* b = V->GetIEBitmap();
  EXPECT_TRUE(b->Allocate(W, H, imaging::ie24RGB));
  b->Fill(double(0xFFFFFF));
  V->Update();
}

// One object of every kind from line to user object, spread over a 120 x 80 image.
inline void AddOneOfEachKind(imaging::TVoradIrVect* V) {
  using namespace imaging;
  // Overwrites font, brush and pen colour, so setting those on a record beforehand has no effect.
  // Returns the handle for changes that need the object appended first.
  auto add = [&](TIEVObjectRec&& r) {
    r.Font = TestFont(-12);
    r.BrushStyle = platform::TBrushStyle::bsSolid;
    r.BrushColor = 0x80C0FF;
    r.PenColor = 0x202080;
    return V->AppendObject(r);
  };
  TIEVObjectRec line = Object(ievkLINE, 5, 5, 50, 30);
  line.BeginShape = 1;
  line.EndShape = 2;
  add(std::move(line));
  add(Object(ievkBOX, 60, 5, 90, 25));
  add(Object(ievkELLIPSE, 95, 5, 115, 25));
  TIEVObjectRec arc = Object(ievkARC, 5, 35, 30, 60);
  arc.BeginAngle = 0.5;
  arc.EndAngle = 3;
  add(std::move(arc));
  auto picture = std::make_unique<TIEBitmap>(8, 6, ie24RGB);
  picture->Fill(double(0x00FF00));
  const int32_t bmp = add(Object(ievkBITMAP, 35, 35, 55, 50));
  V->SetObjBitmap(bmp, picture.get());
  V->GetObjRecord(bmp)->BitmapBorder = 1;
  add(Object(ievkBITMAP, 58, 35, 70, 50));  // no picture: the placeholder
  TIEVObjectRec text = Object(ievkTEXT, 72, 30, 118, 45);
  text.Text = "Text";
  add(std::move(text));
  TIEVObjectRec curved = Object(ievkTEXT, 72, 48, 118, 60);
  curved.Text = "curve";
  curved.CurvePoints = {{0, 1}, {0.5, 0}, {1, 1}};
  add(std::move(curved));
  TIEVObjectRec ruler = Object(ievkRULER, 5, 65, 60, 65);
  ruler.RulerType = 0;
  ruler.RulerUnit = ieuMILLIMETERS;
  add(std::move(ruler));
  // Keeps the record's default type and unit, and slants by 5 pixels.
  TIEVObjectRec ruler2 = Object(ievkRULER, 5, 75, 60, 70);
  add(std::move(ruler2));
  // Starts with an empty box; adding the points stretches it to (62, 62) - (80, 75).
  const int32_t poly = add(Object(ievkPOLYLINE, 0, 0, 0, 0));
  for (auto [x, y] : {std::pair{62, 62}, std::pair{70, 75}, std::pair{80, 64}}) V->AddPolylinePoint(poly, x, y);
  V->GetObjRecord(poly)->PolyClosed = 1;
  TIEVObjectRec angle = Object(ievkANGLE, 82, 62, 100, 78);
  angle.AnglePoints[0] = {100, 64};
  // The middle point is the vertex, the other two end the arms.
  angle.AnglePoints[1] = {84, 76};
  angle.AnglePoints[2] = {100, 78};
  add(std::move(angle));
  TIEVObjectRec memo = Object(ievkMEMO, 102, 62, 118, 78);
  memo.Text = "memo";
  add(std::move(memo));
  TIEVObjectRec label = Object(ievkLABELLEDLINE, 20, 20, 40, 10);
  label.Text = "label";
  label.LabelShape = 3;
  add(std::move(label));
  TIEVObjectRec user = Object(ievkUSER, 1, 1, 4, 4);
  user.UserObject = std::make_unique<TIEVUserObject>();
  add(std::move(user));
}

}  // namespace vectortest
