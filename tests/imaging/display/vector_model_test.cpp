// The vector control's object table, selection and shared bitmaps, and the user object class
// registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_analysis.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/stock_icons.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/vector_fixture.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

class VectorModelTest : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    V = new TVoradIrVect(Form);
  }

  int32_t Append(TIEVObjKind Kind, int32_t X1 = 0, int32_t Y1 = 0, int32_t X2 = 10, int32_t Y2 = 10) {
    return vectortest::AppendObject(V, Kind, X1, Y1, X2, Y2);
  }

  static std::unique_ptr<TIEBitmap> Solid(uint32_t Color, int32_t W = 4, int32_t H = 3) {
    auto b = std::make_unique<TIEBitmap>(W, H, ie24RGB);
    b->Fill(double(Color));
    return b;
  }

  TVoradIrVect* V = nullptr;
};

}  // namespace

// Boxes get their corners ordered, lines keep their direction; handles count from 0 and stay
// valid when the record array grows.
TEST_F(VectorModelTest, AppendingOrdersBoxCornersAndKeepsHandles) {
  const int32_t box = Append(ievkBOX, 30, 40, 10, 5);
  const int32_t line = Append(ievkLINE, 30, 40, 10, 5);
  EXPECT_EQ(box, 0);
  EXPECT_EQ(line, 1);
  const TIEVObjectRec* b = V->GetObjRecord(box);
  EXPECT_EQ(b->X1, 10);
  EXPECT_EQ(b->Y1, 5);
  EXPECT_EQ(b->X2, 30);
  EXPECT_EQ(b->Y2, 40);
  EXPECT_EQ(V->GetObjRecord(line)->X1, 30);
  for (int i = 2; i < 600; ++i) ASSERT_EQ(Append(ievkBOX, i, 0, i + 1, 1), i);
  EXPECT_EQ(V->GetObjRecord(IEV_LAST_OBJECT)->X1, 599);
  EXPECT_EQ(V->GetObjRecord(300)->X1, 300);
  EXPECT_EQ(V->GetObjRecord(IEV_TEMPLATE), &V->NewObjectTemplate);
  EXPECT_EQ(V->GetObjRecord(IEV_ALL_OBJECTS), nullptr);
}

// Appending copies owned parts by kind and never the user block.
TEST_F(VectorModelTest, AppendingCopiesOwnedPartsByKind) {
  TIEVObjectRec r;
  r.Kind = ievkMEMO;
  r.Text = "abc";
  r.MemoCharIndex = std::vector<uint32_t>{0, 1, 0, 7, 7};  // longer than the text
  r.MemoFormats.resize(2);
  r.UserBlock = std::malloc(4);
  r.UserBlockSize = 4;
  const int32_t h = V->AppendObject(r);
  const TIEVObjectRec* n = V->GetObjRecord(h);
  ASSERT_TRUE(n->MemoCharIndex);
  EXPECT_EQ(n->MemoCharIndex->size(), 3u);
  EXPECT_EQ(n->MemoFormats.size(), 2u);
  EXPECT_EQ(n->UserBlock, nullptr);
  EXPECT_EQ(n->Name, std::string());

  TIEVObjectRec t;
  t.Kind = ievkTEXT;  // no text: gets an empty one
  EXPECT_EQ(V->GetObjRecord(V->AppendObject(t))->Text, std::string());
  TIEVObjectRec m;
  m.Kind = ievkMEMO;  // a memo without text stays without
  EXPECT_FALSE(V->GetObjRecord(V->AppendObject(m))->Text.has_value());
  // Copying an object of the control itself, across the array's growth.
  for (int i = 0; i < 509; ++i) Append(ievkBOX);
  ASSERT_EQ(V->RecordCount(), 512);
  const int32_t copy = V->AppendObject(*V->GetObjRecord(h));
  EXPECT_EQ(V->GetObjRecord(copy)->Text, "abc");
}

TEST_F(VectorModelTest, Selection) {
  int fired = 0;
  V->OnSelectObject = platform::TNotifyEvent([&](platform::TObject*) { ++fired; });
  const int32_t a = Append(ievkBOX), b = Append(ievkBOX);
  V->GetObjRecord(b)->Flags &= ~ievfSELECTABLE;
  V->AddToSelection(a);
  V->AddToSelection(a);
  V->AddToSelection(b);  // not selectable
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{a, a}));
  V->DeselectObject(a);
  EXPECT_EQ(V->SelectedObjects(), (std::vector<int32_t>{a}));
  EXPECT_EQ(fired, 1);
  V->DeselectObject(b);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(V->IsObjectSelected(a));
  V->SelectObject(IEV_LAST_OBJECT);  // b again: still not selectable, but the event fires
  EXPECT_EQ(fired, 2);
  V->DeselectAll();
  EXPECT_TRUE(V->SelectedObjects().empty());
}

// Equal images share one entry; releasing both frees it for reuse.
TEST_F(VectorModelTest, SharedBitmapsAreCountedAndReused) {
  const int32_t a = Append(ievkBITMAP), b = Append(ievkBITMAP);
  auto red = Solid(0x0000FF), red2 = Solid(0x0000FF), blue = Solid(0xFF0000);
  V->SetObjBitmap(a, red.get());
  V->SetObjBitmap(b, red2.get());
  const int32_t entry = V->GetObjRecord(a)->BitmapIndex;
  EXPECT_EQ(V->GetObjRecord(b)->BitmapIndex, entry);
  EXPECT_EQ(V->SharedBitmapUseCount(entry), 2);
  V->SetObjBitmap(a, nullptr);
  V->SetObjBitmap(b, nullptr);
  EXPECT_EQ(V->GetSharedBitmap(entry), nullptr);
  V->SetObjBitmap(a, blue.get());
  EXPECT_EQ(V->GetObjRecord(a)->BitmapIndex, entry);
  // Without sharing each object gets its own copy.
  V->ShareBitmaps = false;
  V->SetObjBitmapIndex(b, entry);
  EXPECT_NE(V->GetObjRecord(b)->BitmapIndex, entry);
  EXPECT_EQ(V->SharedBitmapUseCount(entry), 1);
  // An index that names no image gives none.
  V->SetObjBitmapIndex(b, 999);
  EXPECT_EQ(V->GetObjRecord(b)->BitmapIndex, -1);
}

// An object given the image it already holds, by the image or by its index, keeps it, with
// or without sharing: the new reference is taken before the old one goes.
TEST_F(VectorModelTest, AnObjectGivenItsOwnImageKeepsIt) {
  const auto red = Solid(0x0000FF);
  for (const bool share : {true, false}) {
    SCOPED_TRACE(share);
    V->ShareBitmaps = share;
    const int32_t h = Append(ievkBITMAP);
    V->SetObjBitmap(h, red.get());
    const int32_t entry = V->GetObjRecord(h)->BitmapIndex;
    ASSERT_EQ(V->SharedBitmapUseCount(entry), 1);
    V->SetObjBitmap(h, V->GetSharedBitmap(entry));
    int32_t now = V->GetObjRecord(h)->BitmapIndex;
    ASSERT_NE(V->GetSharedBitmap(now), nullptr);
    EXPECT_TRUE(IEBitmapsEqual(V->GetSharedBitmap(now), red.get()));
    EXPECT_EQ(V->SharedBitmapUseCount(now), 1);
    V->SetObjBitmapIndex(h, now);
    now = V->GetObjRecord(h)->BitmapIndex;
    ASSERT_NE(V->GetSharedBitmap(now), nullptr);
    EXPECT_TRUE(IEBitmapsEqual(V->GetSharedBitmap(now), red.get()));
    EXPECT_EQ(V->SharedBitmapUseCount(now), 1);
    V->SetObjBitmap(h, nullptr);
  }
}

TEST_F(VectorModelTest, CompactingRenumbers) {
  const int32_t a = Append(ievkBITMAP), gone = Append(ievkBITMAP), b = Append(ievkBITMAP);
  auto i1 = Solid(1), i2 = Solid(2), i3 = Solid(3);
  V->SetObjBitmap(a, i1.get());
  V->SetObjBitmap(gone, i2.get());
  V->SetObjBitmap(b, i3.get());
  V->SetObjBitmap(gone, nullptr);
  const int32_t before = V->SharedBitmapsCount();
  V->CompactSharedBitmaps();
  EXPECT_EQ(V->SharedBitmapsCount(), before - 1);
  TIEBitmap* got = V->GetSharedBitmap(V->GetObjRecord(b)->BitmapIndex);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetPixel24(0, 0).r, 3);
  EXPECT_EQ(V->GetObjRecord(b)->BitmapIndex, V->GetObjRecord(a)->BitmapIndex + 1);
}

// Removing every object keeps the template's image, alone in a fresh table.
TEST_F(VectorModelTest, RemoveAllObjectsKeepsTheTemplateImage) {
  ASSERT_NE(V->GetSharedBitmap(V->NewObjectTemplate.BitmapIndex), nullptr);
  EXPECT_EQ(V->GetSharedBitmap(V->NewObjectTemplate.BitmapIndex)->Width(), 64);
  auto img = Solid(5);
  V->SetObjBitmap(Append(ievkBITMAP), img.get());
  Append(ievkBOX);
  V->RemoveAllObjects();
  EXPECT_EQ(V->ObjectsCount(), 0);
  EXPECT_EQ(V->SharedBitmapsCount(), 1);
  EXPECT_EQ(V->NewObjectTemplate.BitmapIndex, 0);
  EXPECT_NE(V->GetSharedBitmap(0), nullptr);
  EXPECT_EQ(Append(ievkBOX), 0);
}

TEST_F(VectorModelTest, PolylinePointsGrowTheBoxAndSkipRepeats) {
  const int32_t p = Append(ievkPOLYLINE);
  for (auto [x, y] : {std::pair{5, 5}, {5, 5}, {-3, 8}, {10, 2}}) V->AddPolylinePoint(p, x, y);
  const TIEVObjectRec* r = V->GetObjRecord(p);
  EXPECT_EQ(r->PolyPoints.size(), 3u);
  EXPECT_EQ(r->X1, -3);
  EXPECT_EQ(r->Y1, 2);
  EXPECT_EQ(r->X2, 10);
  EXPECT_EQ(r->Y2, 8);
  EXPECT_EQ(r->PolyBaseX1, -3);
  EXPECT_EQ(r->PolyBaseY2, 8);
}

// A handle past the record table (one a caller made up, or one kept from before
// RemoveAllObjects) names no object: every operation taking a handle leaves the control as
// it was.
TEST_F(VectorModelTest, HandlesPastTheTableNameNothing) {
  auto img = Solid(7);
  platform::TFont font;
  auto operateOn = [&](int32_t h) {
    SCOPED_TRACE(h);
    const int32_t records = V->RecordCount();
    EXPECT_EQ(V->GetObjRecord(h), nullptr);
    V->MoveObject(h, 3, 3);
    V->ResizeObjectByGrip(h, 2, true, 0, 0, 5, 5);
    V->SelectObject(h);
    EXPECT_TRUE(V->SelectedObjects().empty());
    EXPECT_EQ(V->CopyObjectTo(h, V), IEV_NONE);
    V->SetObjBitmap(h, img.get());
    V->SetObjBitmapIndex(h, V->NewObjectTemplate.BitmapIndex);
    V->SetObjFont(h, &font);
    V->AddPolylinePoint(h, 4, 4);
    V->SetObjUserBlockSize(h, 16);
    EXPECT_TRUE(V->GetObjFontStyles(h).Empty());
    TIEBitmap target(8, 8, ie24RGB);
    V->DrawObjectsOnBitmap(&target, true, h);
    platform::TMemoryStream s;
    V->WriteObjectRecords(s, h);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(V->RecordCount(), records);
  };
  for (int32_t i = 0; i < 3; ++i) Append(ievkBOX);
  for (int32_t h : {3, 4, 600, 1 << 30, INT32_MAX}) operateOn(h);
  V->RemoveAllObjects();
  for (int32_t stale : {0, 1, 2}) operateOn(stale);
  // Neither the template nor the last record of an empty table is an object to select.
  V->SelectObject(IEV_TEMPLATE);
  V->SelectObject(IEV_LAST_OBJECT);
  EXPECT_TRUE(V->SelectedObjects().empty());
}

// Copying an object into its own control across the record array's growth (at 512 records):
// the source keeps its image and the copy has one of its own.
TEST_F(VectorModelTest, CopyingIntoTheSameControlAcrossGrowth) {
  auto img = Solid(0x00FF00);
  for (int32_t records : {511, 512, 513}) {
    SCOPED_TRACE(records);
    V->RemoveAllObjects();
    const int32_t src = Append(ievkBITMAP);
    V->SetObjBitmap(src, img.get());
    while (V->RecordCount() < records) Append(ievkBOX);
    const int32_t copy = V->CopyObjectTo(src, V);
    EXPECT_EQ(copy, records);
    for (int32_t h : {src, copy}) {
      TIEBitmap* b = V->GetSharedBitmap(V->GetObjRecord(h)->BitmapIndex);
      ASSERT_NE(b, nullptr) << h;
      EXPECT_EQ(b->GetPixel24(0, 0).g, 255) << h;
    }
    EXPECT_NE(V->GetObjRecord(src)->BitmapIndex, V->GetObjRecord(copy)->BitmapIndex);
  }
}

// Moves, grip resizes and the polyline scale take caller values in 64 bits and saturate,
// where 32-bit sums wrapped a box to the far side of the plane.
TEST_F(VectorModelTest, EditsSaturateInsteadOfWrapping) {
  const int32_t h = Append(ievkBOX, 10, -20, 30, -40);
  V->MoveObject(h, INT32_MAX, INT32_MIN);
  const TIEVObjectRec* r = V->GetObjRecord(h);
  EXPECT_EQ(r->X1, INT32_MAX);
  EXPECT_EQ(r->X2, INT32_MAX);
  EXPECT_EQ(r->Y1, INT32_MIN);
  EXPECT_EQ(r->Y2, INT32_MIN);

  const int32_t g = Append(ievkBOX, -10, -20, 30, 40);
  V->ResizeObjectByGrip(g, 2, false, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  r = V->GetObjRecord(g);
  EXPECT_EQ(r->X1, INT32_MIN);
  EXPECT_EQ(r->Y1, INT32_MIN);
  EXPECT_EQ(r->X2, INT32_MAX);
  EXPECT_EQ(r->Y2, INT32_MAX);

  // A base box and a box spanning the whole range: the scale is about 1, not -1.
  TIEVObjectRec p;
  p.Kind = ievkPOLYLINE;
  p.X1 = p.Y1 = INT32_MIN;
  p.X2 = p.Y2 = INT32_MAX;
  p.PolyBaseX1 = p.PolyBaseY1 = INT32_MIN;
  p.PolyBaseX2 = p.PolyBaseY2 = INT32_MAX;
  double fx = 0, fy = 0;
  V->PolylineScale(p, fx, fy);
  EXPECT_DOUBLE_EQ(fx, 1.0);
  EXPECT_DOUBLE_EQ(fy, 1.0);
}

// The table grows geometrically: appending 32,768 objects moves the records 7 times, not once
// per 512 (which made loading and appending grow with the square of the count).
TEST_F(VectorModelTest, AppendingMovesTheTableOnlyAtGeometricSteps) {
  Append(ievkBOX);
  const TIEVObjectRec* first = V->GetObjRecord(0);
  int32_t moves = 0;
  while (V->RecordCount() < 32768) {
    Append(ievkLINE, 1, 2, 3, 4);
    if (V->GetObjRecord(0) != first) {
      ++moves;
      first = V->GetObjRecord(0);
    }
  }
  EXPECT_LE(moves, 7);
  EXPECT_EQ(V->ObjectsCount(), 32768);
  EXPECT_EQ(V->GetObjRecord(0)->Kind, ievkBOX);
  EXPECT_EQ(V->GetObjRecord(32767)->X2, 3);
}

// A view mouse mode goes through the view's rules (the first mode newly asked for decides
// what stays) and ends the object modes but the measuring ones and no-click-create, also when
// set through a plain view: the navigator link sets its navigator's mode that way.
TEST_F(VectorModelTest, MouseModesFollowTheViewsRulesAndEndObjectModes) {
  auto bits = [](std::initializer_list<TIEVMouseMode> Modes) {
    uint32_t b = 0;
    for (TIEVMouseMode m : Modes) b |= 1u << m;
    return b;
  };
  const uint32_t kept = bits({ievmMEASUREAREA, ievmMEASURELENGTH, ievmNOCLICKCREATE});
  const uint32_t all = kept | bits({ievmLINE, ievmBOX, ievmSELECT, ievmEDITPOINTS, ievmUSER});
  V->VectorMouseModes = all;
  V->SetMouseInteract(0);
  EXPECT_EQ(V->VectorMouseModes, all);
  V->SetMouseInteract(miSelect | miScroll);
  EXPECT_EQ(V->GetMouseInteract(), miScroll);
  EXPECT_EQ(V->VectorMouseModes, kept);

  TVoradIrView* asView = V;
  V->VectorMouseModes = all;
  asView->SetMouseInteract(miZoom);
  EXPECT_EQ(V->VectorMouseModes, kept);

  V->VectorMouseModes = all;
  V->SetMouseInteract(0);
  auto* master = new TVoradIrView(Form);
  master->SetNavigator(V, 0);
  EXPECT_EQ(V->GetMouseInteract(), miSelect);
  EXPECT_EQ(V->VectorMouseModes, kept);
  master->SetNavigator(nullptr, 0);
}

// Bitmap objects made from a stock icon show it; the template (the image of bitmap objects made
// without one) shows the error icon, a white cross on a red disc. An id that names no icon
// leaves the bitmap as made.
TEST_F(VectorModelTest, IconBitmapsShowTheStockIcon) {
  auto colour = [](TIEBitmap* B, int32_t X, int32_t Y) {
    const TRGB c = B->GetPixel24(X, Y);
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
  };
  auto isRed = [&](TIEBitmap* B, int32_t X, int32_t Y) {
    const TRGB c = B->GetPixel24(X, Y);
    return c.r > 150 && c.g < 60 && c.b < 60;
  };
  auto isBlue = [&](TIEBitmap* B, int32_t X, int32_t Y) {
    const TRGB c = B->GetPixel24(X, Y);
    return c.b > 150 && c.r < 60;
  };
  TIEBitmap* t = V->GetSharedBitmap(V->NewObjectTemplate.BitmapIndex);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(colour(t, 32, 32), 0xFFFFFFu);
  EXPECT_TRUE(isRed(t, 32, 10));
  EXPECT_TRUE(isRed(t, 10, 32));

  const int32_t info = Append(ievkBITMAP);
  V->SetObjBitmapFromIcon(info, platform::IDI_INFORMATION, 32, 32);
  TIEBitmap* i = V->GetSharedBitmap(V->GetObjRecord(info)->BitmapIndex);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->Width(), 32);
  EXPECT_EQ(colour(i, 16, 20), 0xFFFFFFu);
  EXPECT_TRUE(isBlue(i, 8, 16));

  const int32_t none = Append(ievkBITMAP);
  V->SetObjBitmapFromIcon(none, 1, 8, 6);
  TIEBitmap* n = V->GetSharedBitmap(V->GetObjRecord(none)->BitmapIndex);
  ASSERT_NE(n, nullptr);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(colour(n, x, y), colour(n, 0, 0));
}

// The template: Arial at the canvas font, its colour as pen colour, every flag.
TEST_F(VectorModelTest, TemplateDefaults) {
  const TIEVObjectRec& t = V->NewObjectTemplate;
  ASSERT_TRUE(t.Font);
  EXPECT_EQ(t.Font->FaceName(), "Arial");
  EXPECT_EQ(t.Flags, ievfSELECTABLE | ievfMOVABLE | ievfSIZABLE | ievfVISIBLE);
  EXPECT_EQ(t.CharAngle, -10);
  EXPECT_EQ(t.AnglePoints[2].Y, 50);
  V->SetMUnit(ieuCENTIMETERS);
  EXPECT_EQ(V->NewObjectTemplate.RulerUnit, ieuCENTIMETERS);
}

// --- user object classes -----------------------------------------------------------------

namespace {
class TDot : public TIEVUserObject {
public:
  std::unique_ptr<TIEVUserObject> Clone() const override { return std::make_unique<TDot>(); }
};
class TBigDot : public TDot {};
}  // namespace

TEST(VectorUserObjects, RegistryLooksUpByExactNameAndClass) {
  EXPECT_EQ(IEVCreateUserObject("Dot"), nullptr);
  EXPECT_EQ(IEVUserObjectClassName(typeid(TDot).name()), "");
  IEVRegisterUserObjectClass("Dot", typeid(TDot).name(), [] { return std::unique_ptr<TIEVUserObject>(new TDot); });
  IEVRegisterUserObjectClass("Dot", "other", [] { return std::make_unique<TIEVUserObject>(); });
  auto o = IEVCreateUserObject("Dot");
  ASSERT_NE(o, nullptr);
  EXPECT_NE(dynamic_cast<TDot*>(o.get()), nullptr);  // the first entry wins
  EXPECT_EQ(o->Handle(), -1);
  EXPECT_EQ(o->Owner(), nullptr);
  EXPECT_EQ(IEVCreateUserObject("dot"), nullptr);
  EXPECT_EQ(IEVUserObjectClassName(IEVUserObjectClassKey(*o)), "Dot");
  EXPECT_EQ(IEVUserObjectClassName(IEVUserObjectClassKey(TBigDot())), "");
  // The module's shut-down and start-up leave an empty registry.
  IEVectUnitFinal();
  IEVectUnitInit();
  EXPECT_EQ(IEVCreateUserObject("Dot"), nullptr);
}

TEST(VectorUserObjects, StartupFillsShortcutsAndClipboardFormat) {
  EXPECT_NE(IEVClipboardFormat, 0u);
  EXPECT_EQ(IEVTextShortcuts[0], platform::scCtrl | 'L');
  EXPECT_EQ(IEVTextShortcuts[11], platform::scCtrl | 'G');
}
