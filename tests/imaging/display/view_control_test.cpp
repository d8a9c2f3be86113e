// The view base control and the display control as a whole: callbacks, resolution, border,
// locks, the image it holds and the messages it answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "platform/graphics/bitmap.h"
#include "platform/gui/messages.h"
#include "platform/rtl/sysutils.h"
#include "view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

TEST_F(ViewTest, DestroyingTellsEveryCallbackOnceInOrder) {
  std::vector<std::string> heard;
  auto* v = new TVoradIrView(nullptr);
  v->AddBitmapChangeEvent([&](platform::TObject* s, bool d) {
    EXPECT_EQ(s, v);
    heard.push_back(std::string("first ") + (d ? "destroying" : "changed"));
  });
  void* second = v->AddBitmapChangeEvent([&](platform::TObject*, bool d) {
    heard.push_back(std::string("second ") + (d ? "destroying" : "changed"));
  });
  void* gone = v->AddBitmapChangeEvent([&](platform::TObject*, bool) { heard.push_back("removed"); });
  v->RemoveBitmapChangeEvent(gone);
  v->RemoveBitmapChangeEvent(gone);  // already removed: nothing
  v->RemoveBitmapChangeEvent(nullptr);
  v->CallBitmapChangeEvents();
  EXPECT_EQ(heard, (std::vector<std::string>{"first changed", "second changed"}));
  heard.clear();
  (void)second;
  delete v;
  EXPECT_EQ(heard, (std::vector<std::string>{"first destroying", "second destroying"}));
}

// A callback held as a closure may remove its own handle while it runs: the closure (and
// what it holds) lives until its call returns. The closure's body below reads only statics,
// so that what it observes is not itself a read of freed memory.
namespace {
std::weak_ptr<int> SelfRemovingToken;
void* SelfRemovingHandle = nullptr;
TIEView* SelfRemovingView = nullptr;
int32_t SelfRemovingCalls = 0;
bool SelfRemovingHeldAfterRemoval = false;
}  // namespace

TEST_F(ViewTest, ClosureRemovingItsOwnHandleLivesUntilItReturns) {
  TVoradIrView v(nullptr);
  SelfRemovingView = &v;
  SelfRemovingCalls = 0;
  auto token = std::make_shared<int>(7);
  SelfRemovingToken = token;
  SelfRemovingHandle = v.AddBitmapChangeEvent([token](platform::TObject*, bool) {
    ++SelfRemovingCalls;
    SelfRemovingView->RemoveBitmapChangeEvent(SelfRemovingHandle);
    SelfRemovingHeldAfterRemoval = !SelfRemovingToken.expired();
  });
  token.reset();
  int32_t later = 0;
  v.AddBitmapChangeEvent([&](platform::TObject*, bool) { ++later; });
  v.CallBitmapChangeEvents();
  EXPECT_EQ(SelfRemovingCalls, 1);
  EXPECT_TRUE(SelfRemovingHeldAfterRemoval) << "the running closure was freed by its own removal";
  EXPECT_TRUE(SelfRemovingToken.expired()) << "the removed closure is freed once it returned";
  EXPECT_EQ(later, 1);
  v.CallBitmapChangeEvents();
  EXPECT_EQ(SelfRemovingCalls, 1);
  EXPECT_EQ(later, 2);
  EXPECT_EQ(v.BitmapChangeEventCount(), 1);
}

TEST_F(ViewTest, ResolutionZeroKeepsTheStoredValue) {
  TVoradIrView v(nullptr);
  EXPECT_EQ(v.DpiX(), 300);  // the library's default resolution
  v.SetDPI(0, 150);
  EXPECT_EQ(v.DpiX(), 300);
  EXPECT_EQ(v.DpiY(), 150);
}

TEST_F(ViewTest, BorderKindsAndWindowRecreation) {
  TVoradIrView* v = MakeView();
  EXPECT_TRUE(v->Ctl3D());
  EXPECT_TRUE(v->ParentCtl3D);  // the class library's default; setting Ctl3D turns it off
  EXPECT_EQ(v->BorderSize(), 2);  // client edge
  const platform::HWND h = v->Handle();
  v->SetBorderStyle(bsSingle);
  EXPECT_EQ(v->Handle(), h) << "the same style must not make a new window";
  v->SetCtl3D(false);
  EXPECT_FALSE(v->ParentCtl3D);
  EXPECT_EQ(v->BorderSize(), 1);  // plain border
  EXPECT_NE(v->Handle(), h);
  v->SetBorderStyle(bsNone);
  EXPECT_EQ(v->BorderSize(), 0);
  EXPECT_EQ(v->ClientWidth(), 104);
}

TEST_F(ViewTest, LocksCountDownToZeroAndUpdateAtZero) {
  TVoradIrView* v = MakeView();
  EXPECT_EQ(v->UnlockPaintNoUpdate(), 0);
  v->BackBufferDirty = false;
  v->UnlockUpdate();  // without a lock: stays 0, updates
  EXPECT_EQ(v->UpdateLockCount, 0);
  EXPECT_TRUE(v->BackBufferDirty);
  // Settings changed under the update lock reach the scroll bars only at the unlock.
  LoadPattern(v, 300, 50);
  EXPECT_TRUE(v->ScrollBar(false).Shown);
  v->LockUpdate();
  v->SetZoomProperty(25);
  v->SetCenter(false);
  EXPECT_TRUE(v->ScrollBar(false).Shown);
  v->UnlockUpdate();
  EXPECT_FALSE(v->ScrollBar(false).Shown);
}

TEST_F(ViewTest, EmptyMeansUnderTwoPixelsBothWays) {
  struct Case {
    int32_t W, H;
    bool Empty;
  } cases[] = {{1, 1, true}, {1, 5, false}, {5, 1, false}, {2, 1, false}};
  TVoradIrView v(nullptr);
  for (const Case& c : cases) {
    EXPECT_TRUE(v.GetIEBitmap()->Allocate(c.W, c.H, ie24RGB));
    EXPECT_EQ(v.IsEmpty(), c.Empty) << c.W << " x " << c.H;
  }
}

TEST_F(ViewTest, LegacyBitmapOffAndOnKeepsPixelsAndAttachedComponentsFollow) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 20, 10);
  TVoradIrProc* proc = v->GetProc();
  ASSERT_NE(v->GetTBitmap(), nullptr);
  v->SetLegacyBitmap(false);
  EXPECT_EQ(v->GetTBitmap(), nullptr);
  EXPECT_EQ(proc->AttachedIEBitmap(), v->GetIEBitmap());
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(19, 9).g, uint8_t(9 * 13));
  v->SetLegacyBitmap(true);
  ASSERT_NE(v->GetTBitmap(), nullptr);
  EXPECT_EQ(v->GetTBitmap()->Width(), 20);
  EXPECT_EQ(proc->AttachedIEBitmap(), v->GetIEBitmap());
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(19, 9).r, uint8_t(19 + 9));
}

// With another layer current, layer 0's image still lives in the GUI bitmap the view was made
// with: turning LegacyBitmap off must not free that bitmap under it.
TEST_F(ViewTest, LegacyBitmapOffWithAnotherLayerCurrentKeepsLayerZero) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 400, 400);  // large enough that freed pixels are given back to the system
  ASSERT_EQ(v->AddLayer(), 1);
  ASSERT_EQ(v->LayersCurrent(), 1);
  v->SetLegacyBitmap(false);
  EXPECT_EQ(v->GetTBitmap(), nullptr);
  TIEBitmap& layer0 = *v->Layer(0)->Bitmap;
  EXPECT_EQ(layer0.GetPixel24(399, 399).g, uint8_t(399 * 13));
  v->Update();
  v->Paint();
  v->SetLayersCurrent(0);
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(398, 3).b, uint8_t(398 * 7));
  v->SetLegacyBitmap(true);
  ASSERT_NE(v->GetTBitmap(), nullptr);
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(3, 398).r, uint8_t(3 + 398));
}

TEST_F(ViewTest, AssignFromGUIBitmapsKeepsOneOrTwentyFourBits) {
  struct Case {
    platform::TPixelFormat Format;
    TIEPixelFormat Expected;
  } cases[] = {{platform::TPixelFormat::pf32bit, ie24RGB}, {platform::TPixelFormat::pf1bit, ie1g},
               {platform::TPixelFormat::pf8bit, ie24RGB}};
  TVoradIrView v(nullptr);
  for (const Case& c : cases) {
    platform::TBitmap b;
    b.SetPixelFormat(c.Format);
    b.SetSize(6, 4);
    v.Assign(&b);
    EXPECT_EQ(int(v.GetIEBitmap()->PixelFormat()), int(c.Expected)) << int(c.Format);
    EXPECT_EQ(v.GetIEBitmap()->Width(), 6);
  }
  TVoradIrView other(nullptr);
  EXPECT_TRUE(other.GetIEBitmap()->Allocate(3, 2, ie24RGB));
  other.SetBackground(0x00102030);
  other.SetDPI(72, 96);
  int changes = 0;
  v.OnImageChange = [&](platform::TObject*) { ++changes; };
  v.Assign(&other);
  EXPECT_EQ(v.GetIEBitmap()->Width(), 3);
  EXPECT_EQ(v.Background(), TColor(0x00102030));
  EXPECT_EQ(v.DpiY(), 96);
  EXPECT_EQ(changes, 1);
  v.Assign(nullptr);  // fills with the background
  EXPECT_EQ(v.GetIEBitmap()->GetPixel24(0, 0).r, 0x30);
  // Through the class library's Assign the view's is the one run (it raised "Cannot assign").
  platform::TPersistent& asPersistent = v;
  EXPECT_TRUE(other.GetIEBitmap()->Allocate(5, 7, ie24RGB));
  asPersistent.Assign(&other);
  EXPECT_EQ(v.GetIEBitmap()->Width(), 5);
  EXPECT_EQ(changes, 2);
}

// A copy of the picture that cannot be made (here the budget of a load whose handler assigns)
// raises EOutOfMemory, and neither the picture nor its settings change: from another view, from
// a GUI-library bitmap (the picture was wiped to 0 x 0, or kept, with no word); a copy within
// reach is made. AddLayer adds no layer then and says so (-1): the working image stays the
// current layer's (it became a new layer of 0 x 0).
TEST_F(ViewTest, APictureCopyThatCannotBeMadeChangesNothing) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 6, 4);
  TVoradIrView source(nullptr);
  LoadPattern(&source, 100, 100);
  source.GetIEBitmap()->GetAlphaChannel()->Fill(200);
  platform::TBitmap gui;
  gui.SetPixelFormat(platform::TPixelFormat::pf32bit);
  gui.SetSize(100, 100);
  const TRGB before = v->GetIEBitmap()->GetPixel24(5, 3);
  int changes = 0;
  v->OnImageChange = [&](platform::TObject*) { ++changes; };
  auto unchanged = [&](const char* What) {
    SCOPED_TRACE(What);
    EXPECT_EQ(v->GetLayerCount(), 1);
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_EQ(v->GetIEBitmap(), v->Layer(0)->Bitmap);
    ASSERT_EQ(v->GetIEBitmap()->Width(), 6);
    ASSERT_EQ(v->GetIEBitmap()->Height(), 4);
    const TRGB now = v->GetIEBitmap()->GetPixel24(5, 3);
    EXPECT_TRUE(now.r == before.r && now.g == before.g && now.b == before.b);
    EXPECT_FALSE(v->GetIEBitmap()->HasAlphaChannel());
    EXPECT_EQ(changes, 0);
  };
  IESetLoadBudget(20000);  // a 100 x 100 picture takes 30,000 bytes, the view's 80
  {
    TIELoadBudgetScope load;
    EXPECT_THROW(v->Assign(&source), platform::EOutOfMemory);
    unchanged("from a view");
    EXPECT_THROW(v->Assign(&gui), platform::EOutOfMemory);
    unchanged("from a GUI bitmap");
    IESetLoadBudget(50);
    EXPECT_EQ(v->AddLayer(), -1);
    unchanged("a layer added");
  }
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_EQ(v->AddLayer(), 1);
  EXPECT_EQ(v->GetIEBitmap()->Width(), 6);
  EXPECT_TRUE(source.GetIEBitmap()->Allocate(3, 2, ie24RGB));
  v->Assign(&source);
  EXPECT_EQ(v->GetIEBitmap()->Width(), 3);
}

TEST_F(ViewTest, VersionReadsFixed) { EXPECT_EQ(TVoradIrView::VoradIrVersion(), "3.1.1"); }

// Messages an I/O thread posts reach the control's events on the GUI thread.
TEST_F(ViewTest, PrivateMessagesFireTheControlsEvents) {
  TVoradIrView* v = MakeView();
  std::vector<int32_t> progress;
  int finished = 0;
  v->SetOnProgress([&](platform::TObject* s, int32_t p) {
    EXPECT_EQ(s, v);
    progress.push_back(p);
  });
  v->SetOnFinishWork([&](platform::TObject* s) {
    EXPECT_EQ(s, v);
    ++finished;
  });
  platform::PostMessage(v->Handle(), IEM_PROGRESS, 40, 0);
  platform::PostMessage(v->Handle(), IEM_FINISHWORK, 0, 0);
  EXPECT_TRUE(progress.empty());
  platform::Application->ProcessMessages();
  EXPECT_EQ(progress, std::vector<int32_t>{40});
  EXPECT_EQ(finished, 1);
}
