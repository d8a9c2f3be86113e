// The layer record, the view's layer list and the layer undo steps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/gui/input_injection.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

TIELayer* AddFilledLayer(TVoradIrView* V, int32_t W, int32_t H, int32_t X, int32_t Y, const TRGB& C) {
  const int32_t i = V->AddLayer();
  TIELayer* l = V->Layer(i);
  EXPECT_TRUE(l->Bitmap->Allocate(W, H, ie24RGB));
  l->Bitmap->Fill(double(uint32_t(C.r) | uint32_t(C.g) << 8 | uint32_t(C.b) << 16));
  l->PosX = X;
  l->PosY = Y;
  V->Update();
  return l;
}

}  // namespace

TEST(LayerRecord, RotationStoresWholeTurnsAsZero) {
  const struct {
    double Angle, Stored;
  } cases[] = {{720, 0}, {-720, 0}, {360, 0}, {720.5, 720.5}, {370, 370}, {45, 45}};
  TIELayer l(nullptr, nullptr, false);
  for (const auto& c : cases) {
    l.SetRotation(c.Angle);
    EXPECT_EQ(l.Rotation(), c.Stored) << c.Angle;
  }
}

// Assign copies an owned user-data block with its size: each layer frees its own copy (a
// shared block would be freed twice), and identity and rotation stay the destination's.
TEST(LayerRecord, AssignCopiesTheUserDataBlockAndKeepsIdentity) {
  auto a = std::make_unique<TIELayer>(nullptr, nullptr, false);
  auto b = std::make_unique<TIELayer>(nullptr, nullptr, false);
  EXPECT_TRUE(a->Bitmap->Allocate(3, 2, ie24RGB));
  a->Bitmap->Fill(0x112233);
  a->Name = "source";
  a->PosX = -4;
  a->Opacity = 90;
  a->SetRotation(30);
  std::memcpy(a->AllocUserData(5), "hello", 5);
  b->SetRotation(10);
  uint8_t id[16];
  std::memcpy(id, b->Id, 16);
  EXPECT_TRUE(b->Assign(a.get()));
  EXPECT_EQ(b->UserDataSize(), 5);
  EXPECT_NE(b->UserData(), a->UserData());
  EXPECT_EQ(std::memcmp(b->UserData(), "hello", 5), 0);
  EXPECT_EQ(b->Name, "source");
  EXPECT_EQ(b->PosX, -4);
  EXPECT_EQ(b->Opacity, 90);
  EXPECT_EQ(b->Bitmap->Width(), 3);
  EXPECT_EQ(b->Bitmap->GetPixel24(2, 1).g, 0x22);
  EXPECT_EQ(b->Rotation(), 10);
  EXPECT_EQ(std::memcmp(b->Id, id, 16), 0);
  a.reset();  // frees its block; b's copy stays readable
  EXPECT_EQ(std::memcmp(b->UserData(), "hello", 5), 0);
}

// The undo record restores every setting; the user-data pointer is never stored (0 in its
// place) and the loaded layer keeps its own block.
TEST(LayerRecord, UndoRecordRoundTripsWithoutThePointer) {
  TIELayer a(nullptr, nullptr, false);
  EXPECT_TRUE(a.Bitmap->Allocate(4, 3, ie24RGB));
  a.Bitmap->Fill(0x0000FF);
  a.Width = 8;
  a.Height = 6;
  a.Visible = false;
  a.Opacity = 77;
  a.PosX = -5;
  a.PosY = 9;
  a.ScreenRect = platform::Rect(1, 2, 3, 4);
  a.ClipToBackground = true;
  a.Magnifier.Enabled = true;
  a.Magnifier.Rate = 3.5;
  a.Magnifier.Shape = 1;
  a.BlendOperation = 11;
  a.ResampleFilter = rfLanczos3;
  a.UseResampleFilter = true;
  a.Name = "layer";
  a.IsMask = true;
  a.SetRotation(12.5);
  a.RotationCenterX = 0.25;
  a.AllocUserData(8);
  platform::TMemoryStream s;
  a.SaveToStream(s, true);
  const auto* bytes = static_cast<const uint8_t*>(s.Memory());
  EXPECT_EQ(platform::GetLE32(bytes), uint32_t(s.Size()));
  EXPECT_EQ(std::memcmp(bytes + 4, a.Id, 16), 0);
  // Id, sizes, three flags, opacity and position, the screen rectangle, two flags, the
  // magnifier and the blend byte come before the pointer's place.
  EXPECT_EQ(platform::GetLE32(bytes + 4 + 16 + 8 + 3 + 12 + 16 + 2 + 24 + 1), 0u);

  TIELayer b(nullptr, nullptr, false);
  void* own = b.AllocUserData(3);
  s.SetPosition(0);
  ASSERT_TRUE(b.LoadFromStream(s));
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(std::memcmp(b.Id, a.Id, 16), 0);
  EXPECT_EQ(b.Width, 8);
  EXPECT_FALSE(b.Visible);
  EXPECT_EQ(b.Opacity, 77);
  EXPECT_EQ(b.PosX, -5);
  EXPECT_EQ(b.PosY, 9);
  EXPECT_EQ(b.ScreenRect.Right, 3);
  EXPECT_TRUE(b.ClipToBackground);
  EXPECT_TRUE(b.Magnifier.Enabled);
  EXPECT_EQ(b.Magnifier.Rate, 3.5);
  EXPECT_EQ(b.Magnifier.Shape, 1);
  EXPECT_EQ(b.BlendOperation, 11);
  EXPECT_EQ(b.ResampleFilter, rfLanczos3);
  EXPECT_EQ(b.Name, "layer");
  EXPECT_TRUE(b.IsMask);
  EXPECT_EQ(b.Rotation(), 12.5);
  EXPECT_EQ(b.RotationCenterX, 0.25);
  EXPECT_EQ(b.UserData(), own);
  EXPECT_EQ(b.UserDataSize(), 3);
  ASSERT_EQ(b.Bitmap->Width(), 4);
  EXPECT_EQ(b.Bitmap->GetPixel24(0, 0).r, 0xFF);

  // A record cut short is refused.
  platform::TMemoryStream cut;
  cut.WriteBuffer(s.Memory(), 40);
  cut.SetPosition(0);
  EXPECT_FALSE(b.LoadFromStream(cut));
}

TEST_F(ViewTest, CurrentLayerWalksDownToASelectableOne) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  AddFilledLayer(v, 4, 4, 0, 0, {0, 0, 255});
  AddFilledLayer(v, 4, 4, 0, 0, {0, 255, 0})->Selectable = false;
  v->SetLayersCurrent(0);
  for (bool only : {true, false}) {
    v->SelectableLayersOnly = only;
    v->SetLayersCurrent(0);
    v->SetLayersCurrent(2);
    EXPECT_EQ(v->LayersCurrent(), only ? 1 : 2);
    EXPECT_EQ(v->GetIEBitmap(), v->Layer(v->LayersCurrent())->Bitmap);
  }
  v->SetLayersCurrent(7);  // outside the list: ignored
  EXPECT_EQ(v->LayersCurrent(), 2);
}

// A load allocates the current layer's image anew, which replaces the GUI bitmap that image
// owns: the view follows the new one (it once wrapped the freed one again on its update).
TEST_F(ViewTest, ReallocatedLayerImageKeepsItsNewGuiBitmap) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  ASSERT_EQ(v->AddLayer(), 1);
  ASSERT_EQ(v->GetIEBitmap()->Location(), ieTBitmap);
  EXPECT_TRUE(v->GetIEBitmap()->Allocate(7, 5, ie24RGB));
  v->Update();
  EXPECT_EQ(v->GetTBitmap(), v->GetIEBitmap()->GetTBitmap());
  EXPECT_EQ(v->GetIEBitmap()->Width(), 7);
  EXPECT_EQ(v->GetTBitmap()->Width(), 7);
}

// The view keeps a layer: the only layer with its mask after it is not removed (the two went
// together and left none, and the next current layer was looked up at -1).
TEST_F(ViewTest, TheOnlyLayerWithItsMaskStays) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  TIELayer* mask = AddFilledLayer(v, 4, 4, 0, 0, {2, 0, 0});
  mask->IsMask = true;
  for (const int32_t current : {0, 1}) {
    SCOPED_TRACE(current);
    v->SetLayersCurrent(current);
    v->RemoveLayer(0);
    ASSERT_EQ(v->GetLayerCount(), 2);
    EXPECT_EQ(v->GetIEBitmap(), v->Layer(current)->Bitmap);
  }
  v->RemoveLayer(1);
  EXPECT_EQ(v->GetLayerCount(), 1);
  EXPECT_EQ(v->GetIEBitmap(), v->Layer(0)->Bitmap);
}

TEST_F(ViewTest, RemovingLayersKeepsTheRightOneCurrent) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  TIELayer* a = AddFilledLayer(v, 4, 4, 0, 0, {1, 0, 0});
  TIELayer* mask = AddFilledLayer(v, 4, 4, 0, 0, {2, 0, 0});
  mask->IsMask = true;
  TIELayer* c = AddFilledLayer(v, 4, 4, 0, 0, {3, 0, 0});
  ASSERT_EQ(v->GetLayerCount(), 4);
  // Removing a layer below the current one takes its mask along; the same layer stays current.
  v->RemoveLayer(1);
  ASSERT_EQ(v->GetLayerCount(), 2);
  EXPECT_EQ(v->GetCurrentLayer(), c);
  EXPECT_EQ(v->LayersCurrent(), 1);
  (void)a;
  // Removing the current top layer makes the new top layer current.
  v->RemoveLayer(1);
  EXPECT_EQ(v->GetLayerCount(), 1);
  EXPECT_EQ(v->LayersCurrent(), 0);
  EXPECT_EQ(v->GetIEBitmap(), v->Layer(0)->Bitmap);
  v->RemoveLayer(0);  // the last layer stays
  EXPECT_EQ(v->GetLayerCount(), 1);
}

TEST_F(ViewTest, RemoveExtraLayersResetsLayerZero) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  AddFilledLayer(v, 4, 4, 2, 2, {0, 0, 255});
  v->Layer(0)->PosX = 3;
  v->RemoveExtraLayers();
  EXPECT_EQ(v->GetLayerCount(), 1);
  EXPECT_EQ(v->LayersCurrent(), 0);
  EXPECT_EQ(v->Layer(0)->PosX, 0);
  EXPECT_FALSE(v->Layer(0)->ShowBox);
  EXPECT_TRUE(v->Layer(0)->Locked);
}

// Whatever gives a layer's image a new GUI-library bitmap (and frees the old one, or leaves
// the view's own behind), the view's next update keeps the new pixels and hands out the new
// bitmap.
TEST_F(ViewTest, LayerImageWithANewGuiBitmapKeepsItsPixels) {
  const struct {
    const char* Name;
    int32_t Layer;
    std::function<void(TIEBitmap&)> Change;
    int32_t Width, Height;
  } cases[] = {
      {"new size", 1, [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(6, 5, ie24RGB)); }, 6, 5},
      {"through memory", 1, [](TIEBitmap& B) { EXPECT_TRUE(B.SetLocation(ieMemory) && B.SetLocation(ieTBitmap)); }, 4, 4},
      {"layer 0 through memory", 0, [](TIEBitmap& B) { EXPECT_TRUE(B.SetLocation(ieMemory) && B.SetLocation(ieTBitmap)); }, 10, 10},
      {"layer 0 freed", 0, [](TIEBitmap& B) {
         B.FreeImage(true);
         EXPECT_TRUE(B.Allocate(7, 3, ie24RGB));
       }, 7, 3},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 10, 10);
    AddFilledLayer(v, 4, 4, 0, 0, {0, 0, 255});
    v->SetLayersCurrent(c.Layer);
    TIEBitmap* b = v->GetIEBitmap();
    c.Change(*b);
    b->Fill(double(0x00FF00));
    v->Update();
    v->Paint();
    EXPECT_EQ(v->GetIEBitmap(), v->Layer(c.Layer)->Bitmap) << c.Name;
    EXPECT_EQ(b->Location(), ieTBitmap) << c.Name;
    EXPECT_EQ(v->GetTBitmap(), b->GetTBitmap()) << c.Name;
    EXPECT_EQ(b->Width(), c.Width) << c.Name;
    EXPECT_EQ(b->Height(), c.Height) << c.Name;
    EXPECT_EQ(b->GetPixel24(c.Width - 1, c.Height - 1).g, 255) << c.Name;
    EXPECT_EQ(b->GetPixel24(c.Width - 1, c.Height - 1).b, 0) << c.Name;
    delete Form;
    Form = nullptr;
  }
}

namespace {
std::vector<uint8_t> MaskBytes(TIEMask& M) {
  if (!M.Bits()) return {};
  return std::vector<uint8_t>(M.Bits(), M.Bits() + size_t(M.RowLen()) * size_t(M.Height()));
}
}  // namespace

// A layer switch carries the selection along: the selected pixels stay over the same area of
// the image, now in the new layer's coordinates (what falls outside the new layer is cut),
// and the selection stack is left as it was.
TEST_F(ViewTest, SelectionFollowsALayerSwitch) {
  const struct {
    int32_t LayerX, LayerY;
    platform::TRect Selected;  // on layer 0, right and bottom exclusive
    int32_t X1, Y1, X2, Y2;    // the mask's box on layer 1
  } cases[] = {
      {50, 20, {60, 30, 70, 40}, 10, 10, 19, 19},
      {20, 0, {50, 50, 60, 60}, 30, 50, 39, 59},
      {50, 20, {40, 10, 60, 30}, 0, 0, 9, 9},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView(200, 200);
    LoadPattern(v, 120, 100);
    AddFilledLayer(v, 100, 80, c.LayerX, c.LayerY, {0, 0, 255});
    v->SetLayersCurrent(0);
    v->SelectionBase = iesbBitmap;
    v->SelectRect(c.Selected.Left, c.Selected.Top, c.Selected.Right, c.Selected.Bottom, 0);
    const std::vector<uint8_t> before = MaskBytes(*v->SelectionMask());
    v->SetLayersCurrent(1);
    TIEMask& m = *v->SelectionMask();
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(m.Width(), 100);
    EXPECT_EQ(m.Height(), 80);
    EXPECT_EQ(m.x1, c.X1) << c.LayerX;
    EXPECT_EQ(m.y1, c.Y1) << c.LayerX;
    EXPECT_EQ(m.x2, c.X2) << c.LayerX;
    EXPECT_EQ(m.y2, c.Y2) << c.LayerX;
    EXPECT_TRUE(m.IsPixelSet(c.X2, c.Y2));
    EXPECT_FALSE(m.IsPixelSet(c.X2 + 1, c.Y2));
    EXPECT_EQ(v->LayerSelectionCount(), 0u);
    if (c.Selected.Left >= c.LayerX && c.Selected.Top >= c.LayerY) {
      v->SetLayersCurrent(0);  // and back, whole
      EXPECT_EQ(MaskBytes(*v->SelectionMask()), before) << c.LayerX;
    }
    delete Form;
    Form = nullptr;
  }
}

// The layer operations on layer 1 (20 x 10 at (30, 40), drawn at 100 %), each leaving a
// selection made on layer 0 as it was; and the hit test of a layer's drawn place.
TEST_F(ViewTest, LayerOperations) {
  using Layer1 = std::function<void(TVoradIrView*, TIELayer*)>;
  const struct {
    const char* Name;
    Layer1 Act;
    int32_t PosX, PosY, BitmapW, BitmapH;
    Layer1 Check;
  } cases[] = {
      {"resample to the shown size",
       [](TVoradIrView* V, TIELayer* L) {
         L->Width = 40;
         L->Height = 30;
         V->ResampleLayers(1);
       },
       30, 40, 40, 30, [](TVoradIrView*, TIELayer* L) { EXPECT_EQ(L->Width, 0); }},
      {"resample every layer",
       [](TVoradIrView* V, TIELayer* L) {
         L->Height = 5;
         V->ResampleLayers(-1);
       },
       30, 40, 20, 5, nullptr},
      {"crop to the opaque part",
       [](TVoradIrView* V, TIELayer* L) {
         TIEBitmap* a = L->Bitmap->GetAlphaChannel();
         a->Fill(255);
         for (int32_t y = 0; y < 10; ++y)
           for (int32_t x = 0; x < 5; ++x) a->SetPixel8(x, y, 0);
         a->Full = false;
         V->CropLayersToOpaque(1);
       },
       30, 40, 15, 10, nullptr},
      {"apply a quarter turn",
       [](TVoradIrView* V, TIELayer* L) {
         L->SetRotation(90);
         V->ApplyLayerRotations(-1);
       },
       35, 35, 10, 20,
       [](TVoradIrView*, TIELayer* L) {
         EXPECT_EQ(L->Rotation(), 0);
         EXPECT_EQ(L->GetWidth(), 10);
       }},
      {"fit to the largest",
       [](TVoradIrView* V, TIELayer* L) {
         EXPECT_TRUE(L->Bitmap->Allocate(150, 50, ie24RGB));
         V->LayersFitToLargest = true;
         V->Update();
       },
       30, 40, 150, 100,
       [](TVoradIrView* V, TIELayer*) {
         EXPECT_EQ(V->BitmapWidth, 150);
         EXPECT_EQ(V->Layer(0)->Bitmap->Width(), 150);
         EXPECT_EQ(V->Layer(0)->Bitmap->GetAlphaChannel()->GetPixel8(140, 10), 0);
         EXPECT_EQ(V->Layer(0)->Bitmap->GetAlphaChannel()->GetPixel8(10, 10), 255);
       }},
      {"point in the layer", nullptr, 30, 40, 20, 10,
       [](TVoradIrView* V, TIELayer* L) {
         const platform::TRect r = L->ScreenRect;
         EXPECT_TRUE(V->IsPointInLayer(r.Left, r.Top, 1));
         EXPECT_TRUE(V->IsPointInLayer(r.Right - 1, r.Bottom - 1, 1));
         EXPECT_FALSE(V->IsPointInLayer(r.Right, r.Top, 1));
         EXPECT_FALSE(V->IsPointInLayer(r.Left, r.Top, -1));
         L->Visible = false;
         EXPECT_FALSE(V->IsPointInLayer(r.Left, r.Top, 1));
         L->Visible = true;
         L->SetRotation(45);  // a turned layer is hit inside its drawn corners only
         V->BackBufferDirty = true;
         V->Paint();
         const platform::TPoint* p = L->DrawnCorners;
         const int32_t cx = (p[0].X + p[2].X) / 2, cy = (p[0].Y + p[2].Y) / 2;
         EXPECT_TRUE(V->IsPointInLayer(cx, cy, 1));
         EXPECT_FALSE(V->IsPointInLayer(std::min({p[0].X, p[1].X, p[2].X, p[3].X}) + 1,
                                        std::min({p[0].Y, p[1].Y, p[2].Y, p[3].Y}) + 1, 1));
       }},
  };
  for (const auto& c : cases) {
    TVoradIrView* v = MakeView(200, 200);
    v->SetCenter(false);
    LoadPattern(v, 100, 100);
    TIELayer* l = AddFilledLayer(v, 20, 10, 30, 40, {255, 0, 0});
    v->SetLayersCurrent(0);
    v->SelectionBase = iesbBitmap;
    v->SelectRect(2, 3, 12, 13, 0);
    v->BackBufferDirty = true;
    v->Paint();
    if (c.Act) c.Act(v, l);
    v->BackBufferDirty = true;
    v->Paint();
    EXPECT_EQ(l->PosX, c.PosX) << c.Name;
    EXPECT_EQ(l->PosY, c.PosY) << c.Name;
    EXPECT_EQ(l->Bitmap->Width(), c.BitmapW) << c.Name;
    EXPECT_EQ(l->Bitmap->Height(), c.BitmapH) << c.Name;
    EXPECT_EQ(v->LayersCurrent(), 0) << c.Name;
    const TIEMask& m = *v->SelectionMask();
    EXPECT_TRUE(m.x1 == 2 && m.y1 == 3 && m.x2 == 11 && m.y2 == 12) << c.Name;
    if (c.Check) c.Check(v, l);
    delete Form;
    Form = nullptr;
  }
}

TEST_F(ViewTest, FindLayerAtSkipsTransparentPixelsUnlessAsked) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 20, 20);
  TIELayer* top = AddFilledLayer(v, 10, 10, 0, 0, {0, 0, 255});
  TIEBitmap* alpha = top->Bitmap->GetAlphaChannel();
  alpha->Fill(255);
  alpha->SetPixel8(0, 0, 0);  // the layer's top-left pixel is transparent
  v->SetZoomProperty(100);
  v->Paint();
  const int32_t x0 = top->ScreenRect.Left, y0 = top->ScreenRect.Top;
  EXPECT_EQ(v->FindLayerAt(x0 + 5, y0 + 5, true), 1);
  EXPECT_EQ(v->FindLayerAt(x0, y0, true), 0);
  v->SelectionOptions |= iesoSelectTranspLayers;
  EXPECT_EQ(v->FindLayerAt(x0, y0, true), 1);
  EXPECT_EQ(v->FindLayerAt(x0 + 15, y0 + 15, true), 0);
  EXPECT_EQ(v->FindLayerAt(-50, -50, true), -1);
}

// A layer undo step goes back into the layer with the same identity, wherever it now is in
// the list; a step of a removed layer is skipped.
TEST_F(ViewTest, LayerUndoFindsTheLayerByIdentity) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  TIELayer* a = AddFilledLayer(v, 4, 4, 1, 1, {0, 0, 255});
  TIELayer* b = AddFilledLayer(v, 4, 4, 2, 2, {0, 255, 0});
  TVoradIrProc* proc = v->GetProc();
  proc->SaveUndo(ieuLayer);
  ASSERT_EQ(proc->UndoCount(), 1);
  a->PosX = 7;
  b->PosX = 8;
  b->Opacity = 10;
  v->RemoveLayer(1);  // b is now layer 1
  ASSERT_EQ(v->Layer(1), b);
  proc->UndoAt(0, false);
  EXPECT_EQ(b->PosX, 2);
  EXPECT_EQ(b->Opacity, 255);
  EXPECT_EQ(v->GetLayerCount(), 2);
}

TEST_F(ViewTest, FullLayerUndoRestoresTheCurrentLayersPixels) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 10);
  TIELayer* a = AddFilledLayer(v, 4, 4, 1, 1, {0, 0, 255});
  TVoradIrProc* proc = v->GetProc();
  proc->SaveUndo(ieuFullLayer);
  a->Bitmap->Fill(0);
  proc->UndoAt(0, false);
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(3, 3).r, 255);
}

// A layered document opened in a view becomes its layers; the view saves them again with
// their merge as the merged image.
TEST_F(ViewTest, PSDLayersLoadIntoTheViewAndSaveBack) {
  testing_support::TempDir tmp;
  TVoradIrView* v = MakeView();
  v->GetIO()->Params().PSDLoadLayers = true;
  v->GetIO()->LoadFromFile(testing_support::FixturePath("imaging/psd_layers/im_layers.psd"));
  ASSERT_FALSE(v->GetIO()->Aborting);
  ASSERT_EQ(v->GetLayerCount(), 3);
  EXPECT_EQ(v->Layer(0)->Name, "Base");
  EXPECT_EQ(v->Layer(2)->Name, "Fade");
  EXPECT_EQ(v->Layer(2)->PosX, 14);
  EXPECT_TRUE(v->Layer(0)->Locked);  // layer 0 stays the view's fixed base
  const std::string path = tmp.File("again.psd");
  v->GetIO()->SaveToFile(path);
  ASSERT_FALSE(v->GetIO()->Aborting);

  auto* w = new TVoradIrView(Form);  // a second view on the same form
  w->SetParent(Form);
  w->GetIO()->Params().PSDLoadLayers = true;
  w->GetIO()->LoadFromFile(path);
  ASSERT_EQ(w->GetLayerCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w->Layer(i)->Name, v->Layer(i)->Name);
    EXPECT_EQ(w->Layer(i)->PosX, v->Layer(i)->PosX);
    EXPECT_EQ(w->Layer(i)->PosY, v->Layer(i)->PosY);
    EXPECT_EQ(w->Layer(i)->BlendOperation, v->Layer(i)->BlendOperation);
  }
  // Without layers asked for, the merged image is the view's merge.
  TIEBitmap merge;
  v->RenderLayersTo(&merge);
  TVoradIrIO io(nullptr);
  io.LoadFromFile(path);
  ASSERT_EQ(io.IEBitmap()->Width(), merge.Width());
  EXPECT_EQ(io.IEBitmap()->GetPixel24(16, 8), merge.GetPixel24(16, 8));
}

// The user's own layers grow to the largest while a load runs as outside one: what the load
// makes is weighed, never what the user holds (an unrelated load was refused, what it had read
// left applied, because the user's layers grown together passed its budget).
TEST_F(ViewTest, TheUsersOwnLayersGrowToTheLargestDuringALoad) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 1, 200);
  AddFilledLayer(v, 200, 1, 0, 0, {255, 0, 0});
  v->LayersFitToLargest = true;
  // Each layer grown to 200 x 200 takes 120,000 bytes and its alpha 40,000: one grown layer is
  // past the budget on its own.
  IESetLoadBudget(100000);
  {
    TIELoadBudgetScope load;
    v->Update();
    EXPECT_FALSE(load.Refused()) << load.Warning();
  }
  IESetLoadBudget(IEDefaultLoadBudget);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(v->Layer(i)->Bitmap->Width(), 200);
    EXPECT_EQ(v->Layer(i)->Bitmap->Height(), 200);
  }
  EXPECT_EQ(v->BitmapWidth, 200);
  EXPECT_EQ(v->BitmapHeight, 200);
}

// Layers over the memory budget of the load together are left out: the view shows the
// document's merged picture, and the load says what it left out (the whole load failed, and
// the view was left with an empty picture of 0 x 0).
TEST_F(ViewTest, PSDLayersOverTheBudgetLeaveTheMergedPicture) {
  const std::string path = testing_support::FixturePath("imaging/psd_layers/im_layers.psd");
  TVoradIrIO plain(nullptr);
  plain.LoadFromFile(path);  // the merged picture, 24 x 16 in 24-bit colour: 1152 bytes
  ASSERT_FALSE(plain.Aborting);
  IESetLoadBudget(1400);
  TVoradIrView* v = MakeView();
  v->GetIO()->Params().PSDLoadLayers = true;
  v->GetIO()->LoadFromFile(path);
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_FALSE(v->GetIO()->Aborting);
  EXPECT_EQ(v->GetIO()->LastWarning.rfind("Images of ", 0), 0u) << v->GetIO()->LastWarning;
  ASSERT_EQ(v->GetLayerCount(), 1);
  TIEBitmap* shown = v->GetIEBitmap();
  ASSERT_EQ(shown->Width(), 24);
  ASSERT_EQ(shown->Height(), 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x)
      ASSERT_EQ(shown->GetPixel24(x, y), plain.IEBitmap()->GetPixel24(x, y)) << x << "," << y;
}

// A draw handler of the composition that removes layers (here the first one with its mask)
// ends that paint: no event names a layer index that is gone, and the next paint draws what
// is left.
TEST_F(ViewTest, DrawHandlersThatRemoveLayersEndThePaint) {
  const char* handlers[] = {"background", "layer box", "layer grip"};
  for (const char* handler : handlers) {
    SCOPED_TRACE(handler);
    delete Form;
    Form = nullptr;
    TVoradIrView* v = MakeView();
    LoadPattern(v, 10, 10);
    TIELayer* mask = AddFilledLayer(v, 10, 10, 0, 0, {255, 255, 255});
    mask->IsMask = true;
    AddFilledLayer(v, 4, 4, 1, 1, {200, 0, 0});
    AddFilledLayer(v, 4, 4, 5, 5, {0, 200, 0});
    for (int32_t i = 0; i < v->GetLayerCount(); ++i) v->Layer(i)->ShowBox = true;
    v->SetMouseInteract(miMoveLayers | miResizeLayers);
    v->ShowAllLayerBoxes = true;
    int32_t calls = 0;
    auto removeFirst = [&](int32_t Index) {
      ++calls;
      EXPECT_LT(Index, v->GetLayerCount()) << "an event named a layer that is gone";
      if (calls == 1) v->RemoveLayer(0);
    };
    const std::string h = handler;
    if (h == "background")
      v->OnDrawBackground = [&](platform::TObject*, platform::TCanvas*, platform::TRect, bool&) { removeFirst(0); };
    else if (h == "layer box")
      v->OnDrawLayerBox = [&](platform::TObject*, platform::TBitmap*, int32_t Index) { removeFirst(Index); };
    else
      v->OnDrawLayerGrip = [&](platform::TObject*, platform::TBitmap*, int32_t Index, int32_t, platform::TRect) {
        removeFirst(Index);
      };
    TIEBitmap dest;
    EXPECT_TRUE(dest.SetLocation(ieTBitmap));
    EXPECT_TRUE(dest.Allocate(104, 104, ie24RGB));
    v->PaintToBackBuffer(&dest, true, true, nullptr);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(v->GetLayerCount(), 2);
    v->PaintToBackBuffer(&dest, true, true, nullptr);
    // Through the window's paint: the back buffer cut short is composed again next time.
    AddFilledLayer(v, 4, 4, 1, 1, {0, 0, 200});
    calls = 0;
    Form->Show();
    v->BackBufferDirty = true;
    v->Paint();
    EXPECT_EQ(v->GetLayerCount(), 2);
    EXPECT_TRUE(v->BackBufferDirty);
  }
}

// Removing a layer while layers are dragged (here from the move notification): a drag of the
// removed layer ends, a drag of a layer above it goes on with that layer.
TEST_F(ViewTest, LayerRemovedDuringADragEndsOrFollowsTheDrag) {
  const struct {
    int32_t Removed;
    bool DraggedGoesOn;
  } cases[] = {{1, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Removed);
    delete Form;
    Form = nullptr;
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 100, 100);
    TIELayer* a = AddFilledLayer(v, 20, 20, 10, 10, {200, 0, 0});
    TIELayer* b = AddFilledLayer(v, 20, 20, 50, 50, {0, 200, 0});
    v->SetMouseInteract(miMoveLayers);
    Form->Show();
    v->Paint();
    bool removed = false;
    v->OnLayerNotify = [&](platform::TObject*, int32_t, TIELayerEvent Event) {
      if (Event != ielMoving || removed) return;
      removed = true;
      v->RemoveLayer(c.Removed);
    };
    const platform::TShiftState held{platform::TShiftStateItem::ssLeft};
    platform::InjectMouseDown(v, platform::TMouseButton::mbLeft, 20, 20);
    platform::InjectMouseMove(v, 25, 26, held);
    ASSERT_TRUE(removed);
    platform::InjectMouseMove(v, 30, 32, held);
    platform::InjectMouseUp(v, platform::TMouseButton::mbLeft, 30, 32);
    EXPECT_EQ(b->PosX, 50);
    EXPECT_EQ(b->PosY, 50);
    if (c.DraggedGoesOn) {
      EXPECT_EQ(a->PosX, 20);
      EXPECT_EQ(a->PosY, 22);
    }
  }
}

// An outline handler that removes layers (the current one among them) ends that outline.
TEST_F(ViewTest, OutlineHandlerThatRemovesLayersEndsTheOutline) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 40, 40);
  AddFilledLayer(v, 40, 40, 0, 0, {200, 0, 0});
  Form->Show();
  // An outline of its own, a triangle, drawn point by point.
  TIEPolygonRecord* outline = v->NewPolygonRecord(0x000000, 0xFFFFFF, false, false);
  outline->Points = {{5, 5}, {30, 5}, {30, 30}, {5, 30}, {5, 12}};
  outline->CanPlot = true;
  int32_t calls = 0;
  v->OnDrawPolygon = [&](platform::TObject*, int32_t, int32_t, platform::TCanvas*, int32_t, int32_t) {
    if (++calls == 1) v->RemoveLayer(1);
  };
  v->DrawSelectionOutline(nullptr, false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v->GetLayerCount(), 1);
  v->OnDrawPolygon = nullptr;
  v->DrawSelectionOutline(nullptr, false);
}

// An undo handler that removes the layer being dragged, on the first move of a move, a
// rotation or a resize (LayersAutoUndo records before that first move): the drag ends there,
// nothing of the removed layer is read, and no drag event names the layer left behind.
TEST_F(ViewTest, UndoHandlerRemovingTheDraggedLayerEndsTheDrag) {
  enum class TDrag { Move, Rotate, Resize };
  const struct {
    const char* Name;
    TDrag Drag;
    uint16_t Modes;
  } cases[] = {{"move", TDrag::Move, miMoveLayers},
               {"rotation", TDrag::Rotate, miRotateLayers},
               {"resize", TDrag::Resize, miMoveLayers | miResizeLayers}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    delete Form;
    Form = nullptr;
    TVoradIrView* v = MakeView(100, 100);
    LoadPattern(v, 100, 100);
    AddFilledLayer(v, 20, 20, 10, 10, {200, 0, 0});
    v->SetMouseInteract(c.Modes);
    v->LayersAutoUndo = true;
    Form->Show();
    v->Paint();
    int32_t saved = 0;
    v->SetOnSaveUndo([&](platform::TObject*, TIEUndoSource) {
      if (++saved == 1) v->RemoveLayer(1);
    });
    std::vector<TIELayerEvent> afterRemoval;
    v->OnLayerNotify = [&](platform::TObject*, int32_t, TIELayerEvent Event) {
      if (saved > 0) afterRemoval.push_back(Event);
    };
    platform::TPoint press{20, 20};  // on the layer
    if (c.Drag == TDrag::Rotate) press = {70, 70};  // outside it: turns it
    if (c.Drag == TDrag::Resize) {
      platform::TRect grips[9];
      v->GetLayerGripRects(1, grips);
      press = {(grips[2].Left + grips[2].Right) / 2, (grips[2].Top + grips[2].Bottom) / 2};
    }
    const platform::TShiftState held{platform::TShiftStateItem::ssLeft};
    platform::InjectMouseDown(v, platform::TMouseButton::mbLeft, press.X, press.Y);
    platform::InjectMouseMove(v, press.X + 6, press.Y + 7, held);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(v->GetLayerCount(), 1);
    platform::InjectMouseMove(v, press.X + 9, press.Y + 12, held);
    platform::InjectMouseUp(v, platform::TMouseButton::mbLeft, press.X + 9, press.Y + 12);
    EXPECT_EQ(saved, 1) << "the drag went on after its layer was removed";
    for (TIELayerEvent e : afterRemoval)
      EXPECT_TRUE(e != ielMoving && e != ielRotating && e != ielResizing && e != ielMoved && e != ielRotated &&
                  e != ielResized)
          << "drag event " << int(e) << " after the dragged layer went";
    const TIELayer& l0 = *v->Layer(0);
    EXPECT_EQ(l0.PosX, 0);
    EXPECT_EQ(l0.PosY, 0);
    EXPECT_EQ(l0.Rotation(), 0);
    EXPECT_EQ(l0.Width, 0);
  }
}

// Applying the layers' rotations resamples a layer of another shown size first, and that
// updates the view: under AutoFit its OnViewChanging handler may remove the layer being
// turned. That layer is passed over and the layers after it are still turned.
TEST_F(ViewTest, ViewChangingHandlerRemovingTheLayerBeingTurned) {
  TVoradIrView* v = MakeView(100, 100);
  LoadPattern(v, 100, 100);
  TIELayer* turned = AddFilledLayer(v, 20, 20, 10, 10, {200, 0, 0});
  TIELayer* next = AddFilledLayer(v, 20, 10, 50, 50, {0, 200, 0});
  turned->Width = 30;  // shown at another size: resampled before it is turned
  turned->SetRotation(30);
  next->Width = 24;
  next->SetRotation(90);
  v->SetMouseInteract(miRotateLayers);
  v->AutoFit = true;
  Form->Show();
  v->Update();
  bool removed = false;
  v->OnViewChanging = [&](platform::TObject*, int32_t, double) {
    if (removed) return;
    removed = true;
    v->RemoveLayer(1);
  };
  v->SetMouseInteract(miSelect);  // leaving the rotate mode applies every rotation
  ASSERT_TRUE(removed);
  ASSERT_EQ(v->GetLayerCount(), 2);
  const TIELayer& l = *v->Layer(1);
  EXPECT_EQ(l.Rotation(), 0) << "the layer after the removed one was not turned";
  EXPECT_EQ(l.Width, 0);
  // 24 x 10 turned a quarter: 10 x 24, green.
  EXPECT_EQ(l.Bitmap->Width(), 10);
  EXPECT_EQ(l.Bitmap->Height(), 24);
  EXPECT_EQ(l.Bitmap->GetPixel24(5, 12).g, 200);
}

// A bitmap-change callback that removes the layer being added, while AddLayer makes it
// current: the layer that becomes current instead keeps its pixels (the new layer's clearing
// went to it), and AddLayer says the layer is gone.
TEST_F(ViewTest, CallbackRemovingTheLayerBeingAddedLeavesTheOthersAsTheyWere) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 30, 20);
  static TVoradIrView* view;
  static bool removing;
  view = v;
  removing = false;
  void* handle = v->AddBitmapChangeEvent([](platform::TObject*, bool Destroying) {
    if (Destroying || removing || view->GetLayerCount() < 2) return;
    removing = true;
    view->RemoveLayer(view->GetLayerCount() - 1);
    removing = false;
  });
  EXPECT_EQ(v->AddLayer(), -1);
  v->RemoveBitmapChangeEvent(handle);
  ASSERT_EQ(v->GetLayerCount(), 1);
  TIEBitmap* b = v->Layer(0)->Bitmap;
  ASSERT_EQ(b->Width(), 30);
  for (int32_t y = 0; y < 20; y += 7)
    for (int32_t x = 0; x < 30; x += 9) {
      const TRGB p = b->GetPixel24(x, y), want{uint8_t(x * 7), uint8_t(y * 13), uint8_t(x + y)};
      EXPECT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b) << x << "," << y;
    }
}

// A layer turned by a drag to the ends of the 32-bit range (the mouse far off the view): the
// turn is taken from the distance in bitmap pixels, which such positions overflowed.
TEST_F(ViewTest, TurningALayerByADragToTheEndsOfTheRange) {
  struct TMouseView : TVoradIrView {
    using TVoradIrView::TVoradIrView;
    using TVoradIrView::MouseDown;
    using TVoradIrView::MouseMove;
  };
  Form = new platform::TForm(nullptr);
  auto* v = new TMouseView(Form);
  v->SetBounds(0, 0, 104, 104);
  v->SetParent(Form);
  v->HandleNeeded();
  LoadPattern(v, 100, 100);
  AddFilledLayer(v, 20, 20, 10, 10, {200, 0, 0});
  v->SetMouseInteract(miRotateLayers);
  Form->Show();
  v->Paint();
  const platform::TShiftState held{platform::TShiftStateItem::ssLeft};
  v->MouseDown(platform::TMouseButton::mbLeft, held, 70, 70);
  for (const auto& [x, y] : {std::pair{INT32_MIN, 70}, std::pair{70, INT32_MAX}, std::pair{INT32_MAX, INT32_MIN}}) {
    v->MouseMove(held, x, y);
    EXPECT_TRUE(std::isfinite(v->Layer(1)->Rotation())) << x << "," << y;
  }
}
