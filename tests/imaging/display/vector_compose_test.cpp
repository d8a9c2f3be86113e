// Composing vector objects: straight or through the alpha work bitmap, highlighting, soft
// shadows, the supersampled route, the back-buffer pass with its fast mode, and burning
// objects into images of any pixel format.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/test_paths.h"
#include "imaging/codecs/png/png_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_io.h"
#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/gdiplus_module.h"
#include "platform/gui/input.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/vector_draw_support.h"

using namespace imaging;
using vectortest::Object;
using vectortest::Pixel;
using vectortest::VectorDrawTest;

namespace {

std::unique_ptr<TIEBitmap> Image24(int32_t W, int32_t H, TColor Fill) {
  auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
  b->Fill(double(Fill));
  return b;
}

TIEVObjectRec SolidBox(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor Color) {
  TIEVObjectRec r = Object(ievkBOX, X1, Y1, X2, Y2);
  r.BrushStyle = platform::TBrushStyle::bsSolid;
  r.BrushColor = Color;
  r.PenColor = Color;
  return r;
}

}  // namespace

// A highlighted box keeps what is under it where its colour lets it through: on white it
// shows its brush colour, on black it stays black.
TEST_F(VectorDrawTest, HighlightedBoxCombinesWithTheImage) {
  TIEVObjectRec box = SolidBox(5, 5, 24, 14, 0x40C080);
  box.Highlight = 1;
  V->AppendObject(box);
  struct Case {
    TColor background;
    uint32_t inside;
  };
  for (const Case c : {Case{0xFFFFFF, 0x80C040}, Case{0x000000, 0x000000}, Case{0x7F7F7F, 0x004040}}) {
    SCOPED_TRACE(c.background);
    auto image = Image24(30, 20, c.background);
    V->DrawObjectsOnBitmap(image.get(), false);
    EXPECT_EQ(Pixel(*image, 5, 5), c.inside);
    EXPECT_EQ(Pixel(*image, 15, 10), c.inside);
    EXPECT_EQ(Pixel(*image, 24, 14), c.inside);
    const uint32_t outside = uint32_t(c.background & 0xFF) << 16 | (c.background & 0xFF00) | (c.background >> 16);
    EXPECT_EQ(Pixel(*image, 25, 15), outside);
    EXPECT_EQ(Pixel(*image, 4, 4), outside);
  }
}

// Only what needs composing goes through the work bitmap: a half-transparent box is drawn
// straight (the canvas blends it), half-transparent text is composed.
TEST_F(VectorDrawTest, TransparentTextIsComposedAndShapesAreDrawnStraight) {
  V->ObjAntialias = false;
  TIEVObjectRec box = SolidBox(2, 2, 11, 11, 0x000000);
  box.Transparency = 128;
  V->AppendObject(box);
  auto image = Image24(40, 20, 0xFFFFFF);
  V->DrawObjectsOnBitmap(image.get(), false);
  EXPECT_EQ(V->AlphaWorkBitmap(), nullptr);
  const uint32_t half = Pixel(*image, 6, 6);
  EXPECT_NEAR(int32_t(half & 0xFF), 127, 2);

  TIEVObjectRec text = Object(ievkTEXT, 15, 2, 38, 17);
  text.Text = "ab";
  text.Font = vectortest::TestFont(-16);
  text.PenColor = 0x000000;
  text.PenStyle = platform::TPenStyle::psClear;
  text.TextAlign = 4;
  text.Transparency = 128;
  V->AppendObject(text);
  image = Image24(40, 20, 0xFFFFFF);
  V->DrawObjectsOnBitmap(image.get(), false);
  ASSERT_NE(V->AlphaWorkBitmap(), nullptr);
  EXPECT_EQ(V->AlphaWorkBitmap()->Width(), 40);
  // The first glyph box of the test face starts at the box's left edge, half blended.
  const uint32_t glyph = Pixel(*image, 16, 8);
  EXPECT_NEAR(int32_t(glyph & 0xFF), 127, 2);
  EXPECT_EQ(glyph & 0xFF, (glyph >> 16) & 0xFF);
}

// A soft shadow darkens the pixels beside the object; while the mouse is held it is left
// out, and the first poll after the button is released brings it back.
TEST_F(VectorDrawTest, SoftShadowAndTheFastModeWhileTheMouseIsHeld) {
  auto* v = MakeVect(120, 80);
  vectortest::LoadWhite(v, 120, 80);
  v->SetZoom(100);
  TIEVObjectRec box = SolidBox(20, 20, 50, 40, 0x0000FF);
  box.SoftShadow.Enabled = 1;
  box.SoftShadow.ShadowOffsetX = 6;
  box.SoftShadow.ShadowOffsetY = 6;
  box.SoftShadow.Radius = 2;
  v->AppendObject(box);
  auto shadowAt = [&] {
    v->Update();
    v->Paint();
    const int32_t x = v->BitmapToScreenX(53), y = v->BitmapToScreenY(43);
    return Pixel(*v->BackBuffer(), x, y) != 0xFFFFFFu;
  };
  EXPECT_TRUE(shadowAt());

  platform::NoteKeyState(platform::PrimaryButtonKey(), true);
  v->Paint();  // notices the held button
  EXPECT_TRUE(v->MouseHeldDrawing);
  ASSERT_NE(v->InteractionTimer(), nullptr);
  EXPECT_TRUE(v->InteractionTimer()->Enabled());
  EXPECT_EQ(v->InteractionTimer()->Interval(), 50u);
  EXPECT_FALSE(shadowAt());
  v->InteractionTimerTick(nullptr);  // still held: nothing changes
  EXPECT_TRUE(v->MouseHeldDrawing);

  platform::NoteKeyState(platform::PrimaryButtonKey(), false);
  v->InteractionTimerTick(nullptr);
  EXPECT_FALSE(v->MouseHeldDrawing);
  EXPECT_FALSE(v->InteractionTimer()->Enabled());
  EXPECT_TRUE(shadowAt());
}

// The back buffer shows the objects unless they are hidden; the drawn count follows.
TEST_F(VectorDrawTest, BackBufferPassAndHiddenObjects) {
  auto* v = MakeVect(60, 40);
  vectortest::LoadWhite(v, 60, 40);
  v->AppendObject(SolidBox(10, 10, 20, 20, 0x00FF00));
  v->AppendObject(SolidBox(30, 10, 40, 20, 0xFF0000));
  for (const int32_t hide : {0, 1}) {
    v->HideObjects = hide;
    v->Update();
    v->Paint();
    const int32_t x = v->BitmapToScreenX(15), y = v->BitmapToScreenY(15);
    EXPECT_EQ(Pixel(*v->BackBuffer(), x, y), hide ? 0xFFFFFFu : 0x00FF00u);
  }
  v->HideObjects = 0;
  v->Update();
  v->Paint();
  EXPECT_EQ(v->DrawnCount, 2);
  v->DrawingSuspended = true;
  auto image = Image24(60, 40, 0xFFFFFF);
  v->DrawObjectsOnBitmap(image.get(), false);
  EXPECT_EQ(Pixel(*image, 15, 15), 0xFFFFFFu);
}

// Burning into an 8-bit palette image made by another program gives an 8-bit image with
// the object; one object can be burnt alone.
TEST_F(VectorDrawTest, DrawObjectsOnAPaletteImage) {
  TIEBitmap image;
  TIOParamsVals params(nullptr);
  params.NativePixelFormat = true;
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream s;
  s.LoadFromFile(testing_support::FixturePath("imaging/vector/palette8.png"));
  ReadPNGStream(s, image, params, false, rec);
  ASSERT_FALSE(aborting);
  ASSERT_EQ(image.PixelFormat(), ie8p);
  const int32_t red = V->AppendObject(SolidBox(20, 10, 29, 19, 0x0000FF));
  V->AppendObject(SolidBox(30, 20, 35, 25, 0x00FF00));
  V->DrawObjectsOnBitmap(&image, true, red);
  EXPECT_EQ(image.PixelFormat(), ie8p);
  auto colour = [&](int32_t x, int32_t y) {
    const TRGB c = image.GetPaletteColor(image.GetPixel8(x, y));
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  };
  EXPECT_EQ(colour(25, 15), 0xFF0000u);
  EXPECT_EQ(colour(2, 2), 0xFFCC00u);
  EXPECT_EQ(colour(32, 22), 0x3366CCu);  // the other object was not drawn
}

// The object argument: one handle, -2 for the last object, -3 for all of them.
TEST_F(VectorDrawTest, ObjectsBurntByHandle) {
  V->AppendObject(SolidBox(2, 2, 5, 5, 0x0000FF));
  V->AppendObject(SolidBox(10, 2, 13, 5, 0x00FF00));
  const struct {
    int32_t Object;
    uint32_t First, Second;
  } cases[] = {{0, 0xFF0000, 0xFFFFFF}, {1, 0xFFFFFF, 0x00FF00}, {IEV_LAST_OBJECT, 0xFFFFFF, 0x00FF00},
               {IEV_ALL_OBJECTS, 0xFF0000, 0x00FF00}};
  for (const auto& c : cases) {
    auto image = Image24(16, 8, 0xFFFFFF);
    V->DrawObjectsOnBitmap(image.get(), false, c.Object);
    EXPECT_EQ(Pixel(*image, 3, 3), c.First) << c.Object;
    EXPECT_EQ(Pixel(*image, 11, 3), c.Second) << c.Object;
  }
}

namespace {

// Without the anti-aliasing library, alpha object drawing supersamples through the work
// bitmap.
class VectorNoLibraryTest : public VectorDrawTest {
protected:
  void SetUp() override {
    platform::SetGdiPlusLibraryPresent(false);
    VectorDrawTest::SetUp();
  }
  void TearDown() override {
    VectorDrawTest::TearDown();
    platform::SetGdiPlusLibraryPresent(true);
  }
};

}  // namespace

TEST_F(VectorNoLibraryTest, SupersampledRoute) {
  TIEVObjectRec box = SolidBox(10, 10, 29, 19, 0x0000FF);
  V->AppendObject(box);
  // Burning with anti-aliasing turns alpha drawing on for the call; without it, the
  // view's own setting decides.
  for (const bool antialias : {false, true}) {
    SCOPED_TRACE(antialias);
    V->SetAlphaObjectDrawing(!antialias);
    auto image = Image24(40, 30, 0xFFFFFF);
    V->DrawObjectsOnBitmap(image.get(), antialias);
    ASSERT_NE(V->AlphaWorkBitmap(), nullptr);
    EXPECT_EQ(V->AlphaWorkBitmap()->Width(), antialias ? 80 : 40);
    EXPECT_EQ(Pixel(*image, 20, 15), 0xFF0000u);
    EXPECT_EQ(Pixel(*image, 35, 25), 0xFFFFFFu);
    EXPECT_EQ(V->AlphaObjectDrawing(), !antialias);
  }
}

// Inside a load the memory budget may refuse the work bitmap of twice the image's size (four
// times its bytes): the burn then goes on at the image's size, or, when even that is refused,
// draws the objects straight. An image whose 24-bit working copy is refused is left as it is
// (the empty copy was written back). The vector-file load that burns objects into its image
// runs there.
TEST_F(VectorNoLibraryTest, WorkBitmapTheMemoryBudgetRefuses) {
  V->AppendObject(SolidBox(10, 10, 29, 19, 0x0000FF));
  const struct {
    int64_t Budget;
    TIELocation Location;
    uint32_t Inside;
  } cases[] = {{40 * 30 * 3 * 2, ieMemory, 0xFF0000u}, {3000, ieTBitmap, 0xFF0000u}, {3000, ieMemory, 0xFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Budget);
    SCOPED_TRACE(c.Location == ieTBitmap ? "GUI bitmap" : "memory");
    auto image = Image24(40, 30, 0xFFFFFF);
    EXPECT_TRUE(image->SetLocation(c.Location));
    {
      TIELoadBudgetScope load;
      IESetLoadBudget(c.Budget);
      V->DrawObjectsOnBitmap(image.get(), true);
      IESetLoadBudget(IEDefaultLoadBudget);
    }
    ASSERT_EQ(image->Width(), 40);
    EXPECT_EQ(Pixel(*image, 20, 15), c.Inside);
    EXPECT_EQ(Pixel(*image, 35, 25), 0xFFFFFFu);
  }
  // An objects file read without a view: its image is the objects' extent (100 x 70, within
  // the budget; its work bitmap would be four times that).
  V->AppendObject(SolidBox(90, 60, 99, 69, 0x00FF00));
  testing_support::TempDir dir;
  const std::string path = dir.File("box.iev");
  {
    TIEWideFileStream out(path, platform::fmCreate);
    ASSERT_TRUE(V->SaveToStreamIEV(out));
  }
  TIEBitmap loaded;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&loaded));
  IESetLoadBudget(30000);
  io->LoadFromFile(path);
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_FALSE(io->Aborting) << io->LastWarning;
  ASSERT_EQ(loaded.Width(), 100);
  EXPECT_EQ(Pixel(loaded, 20, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(loaded, 95, 65), 0x00FF00u);
}

namespace {

// Objects that go through the work bitmap, of every kind that leaves something there: soft
// shadows of every reach (a radius of a million, an offset of a billion), transparent text
// and memos, highlighted boxes, blend operations, pictures with their own alpha, rulers with
// labels in a large font and a user object.
void AddComposedObjects(TVoradIrVect* V) {
  auto shadowed = [](TIEVObjectRec&& r, double Radius, int32_t DX, int32_t DY) -> TIEVObjectRec {
    r.SoftShadow.Enabled = 1;
    r.SoftShadow.Radius = Radius;
    r.SoftShadow.ShadowOffsetX = DX;
    r.SoftShadow.ShadowOffsetY = DY;
    r.SoftShadow.Intensity = 70;
    return std::move(r);
  };
  V->AppendObject(shadowed(SolidBox(10, 10, 40, 30, 0x2040C0), 3, 4, 5));
  V->AppendObject(shadowed(SolidBox(60, 8, 90, 20, 0xC04020), 1e6, 0, 0));
  V->AppendObject(shadowed(SolidBox(100, 40, 130, 60, 0x20C040), 2, 1000000000, -1000000000));
  V->AppendObject(shadowed(SolidBox(20, 70, 50, 90, 0x808080), 0, -60, -3));
  TIEVObjectRec memo = Object(ievkMEMO, 60, 60, 140, 95);
  memo.Text = "a memo\nof two lines";
  memo.Font = vectortest::TestFont(-12);
  memo.Transparency = 150;
  V->AppendObject(shadowed(std::move(memo), 2, 3, 3));
  TIEVObjectRec text = Object(ievkTEXT, 40, 25, 110, 45);
  text.Text = "Text";
  text.Font = vectortest::TestFont(-16);
  text.Transparency = 110;
  V->AppendObject(text);
  for (const bool withShadow : {false, true}) {
    TIEVObjectRec lit = SolidBox(5, 40, 60, 66, 0x30C0F0);
    lit.Highlight = 1;
    V->AppendObject(withShadow ? shadowed(std::move(lit), 2, 6, 2) : std::move(lit));
  }
  TIEVObjectRec blend = Object(ievkELLIPSE, 30, 30, 90, 80);
  blend.BrushStyle = platform::TBrushStyle::bsSolid;
  blend.BrushColor = 0x00FFFF;
  blend.Operation = 3;
  V->AppendObject(blend);
  TIEBitmap picture(9, 7, ie24RGB);
  picture.Fill(double(0xFF00FF));
  picture.GetAlphaChannel()->Fill(140);
  const int32_t pic = V->AppendObject(shadowed(Object(ievkBITMAP, 120, 5, 145, 30), 2, -5, 4));
  V->SetObjBitmap(pic, &picture);
  V->GetObjRecord(pic)->BitmapBorder = 1;
  for (uint8_t type : {0, 2}) {
    TIEVObjectRec ruler = Object(ievkRULER, 5, 100 + 5 * type, 140, 102 + 5 * type);
    ruler.RulerType = type;
    ruler.RulerUnit = ieuMILLIMETERS;
    ruler.Font = vectortest::TestFont(-20);
    V->AppendObject(shadowed(std::move(ruler), 1, 2, 2));
  }
  TIEVObjectRec user = shadowed(Object(ievkUSER, 70, 70, 80, 80), 2, 2, 2);
  user.UserObject = std::make_unique<TIEVUserObject>();
  V->AppendObject(user);
}

}  // namespace

// Each object composed in the work bitmap leaves nothing there for the next one: objects
// burnt in one run give the picture of each burnt in turn through a work bitmap of its own
// (a control of its own), on both routes and with or without anti-aliasing.
TEST_F(VectorDrawTest, ComposedObjectsLeaveNothingForTheNextOne) {
  for (const bool supersampled : {false, true}) {
    for (const bool antialias : {false, true}) {
      SCOPED_TRACE(testing::Message() << "supersampled " << supersampled << ", antialias " << antialias);
      platform::SetGdiPlusLibraryPresent(!supersampled);
      auto* v = new TVoradIrVect(Form);
      AddComposedObjects(v);
      auto together = Image24(150, 130, 0xE0E0E0);
      v->SetAlphaObjectDrawing(supersampled);
      v->DrawObjectsOnBitmap(together.get(), antialias);
      auto inTurn = Image24(150, 130, 0xE0E0E0);
      for (int32_t h = 0; h < v->ObjectsCount(); ++h) {
        auto* alone = new TVoradIrVect(Form);
        AddComposedObjects(alone);
        alone->SetAlphaObjectDrawing(supersampled);
        alone->DrawObjectsOnBitmap(inTurn.get(), antialias, h);
        delete alone;
      }
      delete v;
      platform::SetGdiPlusLibraryPresent(true);
      int32_t differ = 0, firstX = -1, firstY = -1;
      for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 150; ++x)
          if (Pixel(*together, x, y) != Pixel(*inTurn, x, y) && differ++ == 0) firstX = x, firstY = y;
      EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
    }
  }
}

// A composed object costs its own surroundings, not the work bitmap's whole area: a pixel
// of the work bitmap far from the object and from where its shadow lands is never touched,
// however large the shadow's radius or offset (a file's 12 boxes of radius a million took 99 s
// to load, 2000 boxes of plain shadows half a minute).
TEST_F(VectorDrawTest, AComposedObjectWorksWithinItsSurroundings) {
  const struct {
    double Radius;
    int32_t DX, DY;
  } shadows[] = {{3, 4, 4}, {1e6, 0, 0}, {2, 1000000000, 1000000000}, {0, -1000000000, 0}};
  for (const bool supersampled : {false, true}) {
    for (const auto& s : shadows) {
      SCOPED_TRACE(testing::Message() << "supersampled " << supersampled << ", radius " << s.Radius << ", offset "
                                      << s.DX << "," << s.DY);
      platform::SetGdiPlusLibraryPresent(!supersampled);
      auto* v = new TVoradIrVect(Form);
      v->SetAlphaObjectDrawing(supersampled);
      TIEVObjectRec box = SolidBox(200, 150, 220, 170, 0x0000FF);
      box.SoftShadow.Enabled = 1;
      box.SoftShadow.Radius = s.Radius;
      box.SoftShadow.ShadowOffsetX = s.DX;
      box.SoftShadow.ShadowOffsetY = s.DY;
      const int32_t h = v->AppendObject(box);
      auto image = Image24(400, 300, 0xFFFFFF);
      v->DrawObjectsOnBitmap(image.get(), false, h);
      TIEBitmap* work = v->AlphaWorkBitmap();
      ASSERT_NE(work, nullptr);
      // Marks in the far corners of the work bitmap, then the object composed again.
      for (auto [x, y] : {std::pair{1, 1}, std::pair{work->Width() - 2, work->Height() - 2}}) {
        work->SetPixel24(x, y, TRGB{1, 2, 3});
        work->GetAlphaChannel()->SetPixel8(x, y, 0);
      }
      v->DrawObjectsOnBitmap(image.get(), false, h);
      platform::SetGdiPlusLibraryPresent(true);
      ASSERT_EQ(v->AlphaWorkBitmap(), work);
      for (auto [x, y] : {std::pair{1, 1}, std::pair{work->Width() - 2, work->Height() - 2}}) {
        EXPECT_EQ(work->GetPixel24(x, y).b, 1) << x;
        EXPECT_EQ(work->GetPixel24(x, y).r, 3) << x;
      }
      EXPECT_EQ(Pixel(*image, 210, 160), 0xFF0000u);
      EXPECT_EQ(Pixel(*image, 2, 2), 0xFFFFFFu);
      delete v;
    }
  }
}

namespace {
// A user object that paints the whole of whatever it is given, far beyond its box.
struct TFloodingUser : TIEVUserObject {
  void Draw(platform::TBitmap* Target, int32_t, int32_t, int32_t, int32_t, bool, double, double) override {
    platform::TCanvas* c = Target->Canvas();
    c->Brush()->SetStyle(platform::TBrushStyle::bsSolid);
    c->Brush()->SetColor(0xFFFFFF);
    c->FillRect(platform::Rect(0, 0, Target->Width(), Target->Height()));
  }
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TFloodingUser>(); }
};
}  // namespace

// A composed user record costs its own surroundings as the other kinds do: one that draws
// nothing (read from a file without its class) leaves a mark far from it in the work bitmap
// alone (each one cleared the whole work bitmap for the next: 2000 shadowed records over
// 4000 x 3000 took 44 s to load), and one that paints everything it is given is held to its
// own area of the work bitmap, so the objects composed after it come out as they do alone.
TEST_F(VectorDrawTest, AComposedUserObjectWorksWithinItsSurroundings) {
  for (const bool supersampled : {false, true}) {
    SCOPED_TRACE(supersampled ? "supersampled" : "standard route");
    platform::SetGdiPlusLibraryPresent(!supersampled);
    auto* v = new TVoradIrVect(Form);
    v->SetAlphaObjectDrawing(supersampled);
    TIEVObjectRec user = Object(ievkUSER, 200, 150, 220, 170);
    user.SoftShadow.Enabled = 1;
    const int32_t h = v->AppendObject(user);
    auto image = Image24(400, 300, 0xFFFFFF);
    v->DrawObjectsOnBitmap(image.get(), false, h);
    TIEBitmap* work = v->AlphaWorkBitmap();
    ASSERT_NE(work, nullptr);
    const std::pair<int32_t, int32_t> marks[] = {{1, 1}, {work->Width() - 2, work->Height() - 2}};
    for (auto [x, y] : marks) work->GetAlphaChannel()->SetPixel8(x, y, 77);
    v->DrawObjectsOnBitmap(image.get(), false, h);
    ASSERT_EQ(v->AlphaWorkBitmap(), work);
    for (auto [x, y] : marks) EXPECT_EQ(work->GetAlphaChannel()->GetPixel8(x, y), 77) << x;
    delete v;

    // A flooding user object, then an outlined box with a shadow over the flooded area.
    auto add = [](TVoradIrVect* To) {
      TIEVObjectRec flood = Object(ievkUSER, 10, 10, 30, 30);
      flood.SoftShadow.Enabled = 1;
      flood.UserObject = std::make_unique<TFloodingUser>();
      To->AppendObject(flood);
      TIEVObjectRec box = Object(ievkBOX, 60, 50, 100, 80);
      box.PenColor = 0x0000FF;
      box.BrushStyle = platform::TBrushStyle::bsClear;
      box.SoftShadow.Enabled = 1;
      To->AppendObject(box);
    };
    auto* together = new TVoradIrVect(Form);
    add(together);
    together->SetAlphaObjectDrawing(supersampled);
    auto both = Image24(150, 130, 0xE0E0E0);
    together->DrawObjectsOnBitmap(both.get(), false);
    auto inTurn = Image24(150, 130, 0xE0E0E0);
    for (int32_t k = 0; k < 2; ++k) {
      auto* alone = new TVoradIrVect(Form);
      add(alone);
      alone->SetAlphaObjectDrawing(supersampled);
      alone->DrawObjectsOnBitmap(inTurn.get(), false, k);
      delete alone;
    }
    delete together;
    platform::SetGdiPlusLibraryPresent(true);
    int32_t differ = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < 130; ++y)
      for (int32_t x = 0; x < 150; ++x)
        if (Pixel(*both, x, y) != Pixel(*inTurn, x, y) && differ++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
  }
}

// A memo composed for the first time takes its formats from its font and pen colour, not
// from the grey its alpha channel is drawn in.
TEST_F(VectorDrawTest, AComposedMemoTakesFormatsInItsOwnColour) {
  TIEVObjectRec memo = Object(ievkMEMO, 10, 10, 100, 50);
  memo.Text = "memo";
  memo.Font = vectortest::TestFont(-12);
  memo.MemoFixed = 0;
  memo.PenColor = 0x0000FF;
  memo.Transparency = 150;
  const int32_t h = V->AppendObject(memo);
  V->DrawObjectsOnBitmap(Image24(120, 60, 0xFFFFFF).get(), false);
  const TIEVObjectRec* r = V->GetObjRecord(h);
  for (const TIEMemoCharFormat& f : r->MemoFormats) EXPECT_EQ(IEMemoFontColor(f), 0x0000FFu);
}

// An object that is never drawn (its visible flag clear, or off screen) leaves nothing for the
// next composed object to clear: a mark far from every drawn object stays in the work bitmap's
// alpha channel across repaints. Each such object left the whole channel to clear (a repaint of
// 2000 shadowed boxes, most of them off screen, took seven times as long as with all on screen).
TEST_F(VectorDrawTest, ObjectsNeverDrawnLeaveNothingToClear) {
  for (const bool supersampled : {false, true}) {
    SCOPED_TRACE(supersampled ? "supersampled" : "standard route");
    platform::SetGdiPlusLibraryPresent(!supersampled);
    TVoradIrVect* v = MakeVect(200, 150);
    v->SetCenter(false);
    v->SetAlphaObjectDrawing(supersampled);
    vectortest::LoadWhite(v, 400, 300);
    auto shadowed = [&](int32_t X1, int32_t Y1, bool Visible) {
      TIEVObjectRec box = SolidBox(X1, Y1, X1 + 20, Y1 + 20, 0x0000FF);
      box.SoftShadow.Enabled = 1;
      if (!Visible) box.Flags &= ~ievfVISIBLE;
      return v->AppendObject(box);
    };
    shadowed(20, 20, true);
    shadowed(60, 20, false);
    shadowed(300, 250, true);  // off screen
    shadowed(20, 80, true);
    auto target = vectortest::WhiteTBitmap(200, 150);
    v->DrawObjectsToBackBuffer(target.get());
    TIEBitmap* work = v->AlphaWorkBitmap();
    ASSERT_NE(work, nullptr);
    const std::pair<int32_t, int32_t> marks[] = {{work->Width() - 2, 1}, {work->Width() - 2, work->Height() - 2}};
    for (auto [x, y] : marks) work->GetAlphaChannel()->SetPixel8(x, y, 77);
    v->DrawObjectsToBackBuffer(target.get());
    platform::SetGdiPlusLibraryPresent(true);
    ASSERT_EQ(v->AlphaWorkBitmap(), work);
    for (auto [x, y] : marks) EXPECT_EQ(work->GetAlphaChannel()->GetPixel8(x, y), 77) << x << "," << y;
    EXPECT_EQ(Pixel(*target, 30, 90), 0xFF0000u) << "the last box is drawn";
    delete v;
  }
}

namespace {
// Grey written row by row into the alpha channel it is drawn on, far outside its box: rows
// written through ScanLine pass any clip of the canvas.
void GreySquareOutside(platform::TBitmap* Target, int32_t ImageWidth) {
  if (Target->PixelFormat() != platform::TPixelFormat::pf8bit) return;
  const int32_t r = Target->Width() / ImageWidth;
  for (int32_t y = 60 * r; y < 80 * r; ++y) std::fill(Target->ScanLine(y) + 70 * r, Target->ScanLine(y) + 90 * r, 0x80);
}
struct TGreyUser : TIEVUserObject {
  void Draw(platform::TBitmap* Target, int32_t, int32_t, int32_t, int32_t, bool DrawingAlpha, double, double) override {
    if (DrawingAlpha) GreySquareOutside(Target, 150);
  }
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TGreyUser>(); }
};
}  // namespace

// What user code draws on the work bitmap outside its object's box (a draw event, a user
// object's Draw) is no part of the next composed object: a shadowed outline box composed after
// it comes out as it does alone. The next object blended the grey in.
TEST_F(VectorDrawTest, UserDrawingOutsideItsBoxStaysOutOfTheNextObject) {
  for (const bool userObject : {false, true})
    for (const bool supersampled : {false, true}) {
      SCOPED_TRACE(std::string(userObject ? "a user object's Draw" : "a draw event") +
                   (supersampled ? ", supersampled" : ", standard route"));
      platform::SetGdiPlusLibraryPresent(!supersampled);
      auto first = [&](TVoradIrVect* To) {
        TIEVObjectRec r = userObject ? Object(ievkUSER, 20, 20, 40, 40) : SolidBox(20, 20, 40, 40, 0x00FF00);
        if (userObject) r.UserObject = std::make_unique<TGreyUser>();
        r.SoftShadow.Enabled = 1;
        const int32_t h = To->AppendObject(r);
        if (!userObject)
          To->OnAfterDrawObject = [h](platform::TObject*, int32_t Handle, platform::TBitmap* Target, const platform::TRect&,
                                      bool DrawingAlpha, bool&) {
            if (Handle == h && DrawingAlpha) GreySquareOutside(Target, 150);
          };
      };
      auto second = [&](TVoradIrVect* To) {
        TIEVObjectRec box = Object(ievkBOX, 50, 40, 120, 110);
        box.PenColor = 0x0000FF;
        box.BrushStyle = platform::TBrushStyle::bsClear;
        box.SoftShadow.Enabled = 1;
        To->AppendObject(box);
      };
      auto* together = new TVoradIrVect(Form);
      together->SetAlphaObjectDrawing(supersampled);
      first(together);
      second(together);
      auto both = Image24(150, 130, 0xE0E0E0);
      together->DrawObjectsOnBitmap(both.get(), false);
      delete together;
      auto inTurn = Image24(150, 130, 0xE0E0E0);
      for (const auto& add : {std::function<void(TVoradIrVect*)>(first), std::function<void(TVoradIrVect*)>(second)}) {
        auto* alone = new TVoradIrVect(Form);
        alone->SetAlphaObjectDrawing(supersampled);
        add(alone);
        alone->DrawObjectsOnBitmap(inTurn.get(), false);
        delete alone;
      }
      platform::SetGdiPlusLibraryPresent(true);
      int32_t differ = 0, firstX = -1, firstY = -1;
      for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 150; ++x)
          if (Pixel(*both, x, y) != Pixel(*inTurn, x, y) && differ++ == 0) firstX = x, firstY = y;
      EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
    }
}

// A draw event that raises while an object is composed (before it is drawn, or after its alpha
// pass has drawn on the work bitmap) reaches the caller and leaves the control composing as
// before: the next burn comes out as a control of its own burns the same objects.
TEST_F(VectorDrawTest, ADrawEventThatRaisesLeavesTheCompositionWhole) {
  auto add = [](TVoradIrVect* To) {
    for (int32_t k = 0; k < 3; ++k) {
      TIEVObjectRec box = Object(ievkBOX, 10 + 40 * k, 20, 40 + 40 * k, 60);
      box.PenColor = 0x0000FF;
      box.BrushStyle = platform::TBrushStyle::bsClear;
      box.SoftShadow.Enabled = 1;
      To->AppendObject(box);
    }
  };
  for (const bool after : {false, true})
    for (int32_t at = 1; at <= 4; ++at) {
      SCOPED_TRACE(testing::Message() << (after ? "after" : "before") << " the drawing, event " << at);
      auto* v = new TVoradIrVect(Form);
      add(v);
      int32_t events = 0;
      auto raise = [&](platform::TObject*, int32_t, platform::TBitmap* Target, const platform::TRect&, bool,
                       bool&) {
        // What the alpha pass drew stays behind when the raise cuts the composition short.
        if (++events == at) {
          std::fill(Target->ScanLine(0), Target->ScanLine(0) + Target->Width(), uint8_t(0x80));
          throw platform::Exception("raised while drawing");
        }
      };
      if (after)
        v->OnAfterDrawObject = raise;
      else
        v->OnBeforeDrawObject = raise;
      auto first = Image24(150, 80, 0xE0E0E0);
      EXPECT_THROW(v->DrawObjectsOnBitmap(first.get(), false), platform::Exception);
      v->OnAfterDrawObject = nullptr;
      v->OnBeforeDrawObject = nullptr;
      auto again = Image24(150, 80, 0xE0E0E0);
      v->DrawObjectsOnBitmap(again.get(), false);
      auto* fresh = new TVoradIrVect(Form);
      add(fresh);
      auto expected = Image24(150, 80, 0xE0E0E0);
      fresh->DrawObjectsOnBitmap(expected.get(), false);
      int32_t differ = 0;
      for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 150; ++x) differ += Pixel(*again, x, y) != Pixel(*expected, x, y);
      EXPECT_EQ(differ, 0);
      delete fresh;
      delete v;
    }
}
