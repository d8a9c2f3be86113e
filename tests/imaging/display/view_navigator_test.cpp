// The navigator link: a second view showing its master's image without a copy, kept on the
// master's current image whatever happens to the layers, refreshed when the image changes and
// synchronised once per zoom.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

class NavigatorTest : public ViewTest {
protected:
  // A master with an image of W x H and a 100 x 100 navigator linked to it.
  TVoradIrView* MakeMaster(int32_t W, int32_t H) {
    TVoradIrView* master = MakeView(100, 100);
    LoadPattern(master, W, H);
    Nav = new TVoradIrView(Form);
    Nav->SetBounds(150, 0, 104, 104);
    Nav->SetParent(Form);
    Nav->HandleNeeded();
    return master;
  }

  static void AddLayer(TVoradIrView* V, int32_t W, int32_t H) {
    ASSERT_GE(V->AddLayer(), 1);
    EXPECT_TRUE(V->GetIEBitmap()->Allocate(W, H, ie24RGB));
    V->GetIEBitmap()->Fill(double(0x00FF00));
    V->Update();
  }

  TVoradIrView* Nav = nullptr;
};

}  // namespace

// The navigator shows the master's current image; when the master frees that image (removing,
// flattening or reloading its layers, or showing another image) the navigator moves to the
// master's new current image instead of drawing the freed one.
TEST_F(NavigatorTest, FollowsTheMastersImageWhenItsLayersChange) {
  TIEBitmap other;
  EXPECT_TRUE(other.Allocate(30, 20, ie24RGB));
  const struct {
    const char* Name;
    std::function<void(TVoradIrView*)> Change;
  } cases[] = {
      {"remove the current layer", [](TVoradIrView* M) { M->RemoveLayer(1); }},
      {"remove extra layers", [](TVoradIrView* M) { M->RemoveExtraLayers(); }},
      {"flatten", [](TVoradIrView* M) { M->FlattenLayers(); }},
      {"reload one layer",
       [](TVoradIrView* M) {
         platform::TMemoryStream s;
         M->SetLayersCurrent(0);
         M->RemoveLayer(1);
         M->SaveToStreamLYR(s, -2);
         EXPECT_EQ(M->AddLayer(), 1);
         s.SetPosition(0);
         ASSERT_TRUE(M->LoadFromStreamLYR(s));
       }},
      {"show another image",
       [&other](TVoradIrView* M) { M->UseExternalBitmap(&other); }},
  };
  // A selection on the master is carried onto the new current layer, whose update (fitted to
  // the view, at a new zoom) synchronises the navigator: it must not paint the freed image
  // then.
  for (const bool fit : {false, true}) {
    for (const bool selected : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name << (selected ? ", with a selection" : "") << (fit ? ", fitted" : ""));
        TVoradIrView* master = MakeMaster(80, 60);
        AddLayer(master, 40, 30);
        master->SetNavigator(Nav, 0);
        ASSERT_EQ(Nav->GetIEBitmap(), master->GetIEBitmap());
        master->AutoFit = fit;
        master->Update();
        if (selected) master->SelectRect(2, 2, 20, 20, 0);
        int32_t strayPaints = 0;
        Nav->OnPaint = [&](platform::TObject*) {
          bool shown = false;
          for (int32_t i = 0; i < master->GetLayerCount(); ++i) shown |= master->Layer(i)->Bitmap == Nav->GetIEBitmap();
          strayPaints += !shown;
        };
        c.Change(master);
        Nav->OnPaint = nullptr;
        EXPECT_EQ(strayPaints, 0);
        EXPECT_EQ(Nav->GetIEBitmap(), master->GetIEBitmap());
        Nav->Update();
        Nav->BackBufferDirty = true;
        Nav->Paint();
        EXPECT_EQ(Nav->BitmapWidth, master->GetIEBitmap()->Width());
        master->SetNavigator(nullptr, 0);
        EXPECT_NE(Nav->GetIEBitmap(), master->GetIEBitmap());
        delete Form;
        Form = nullptr;
      }
    }
  }
}

// The navigator has moved to the master's new image when the master's listeners hear of it: a
// listener may free the navigator, which reads its image as it goes (it read the one the master
// had just freed).
TEST_F(NavigatorTest, ListenersHearOfTheNewImageOnceTheNavigatorShowsIt) {
  TIEBitmap other;
  EXPECT_TRUE(other.Allocate(30, 20, ie24RGB));
  const struct {
    const char* Name;
    std::function<void(TVoradIrView*)> Change;
  } cases[] = {
      {"show another image", [&other](TVoradIrView* M) { M->UseExternalBitmap(&other); }},
      {"remove the current layer", [](TVoradIrView* M) { M->RemoveLayer(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVoradIrView* master = MakeMaster(80, 60);
    AddLayer(master, 40, 30);
    master->SetNavigator(Nav, 0);
    int32_t told = 0;
    master->AddBitmapChangeEvent([&](platform::TObject*, bool) {
      if (!Nav) return;
      ++told;
      EXPECT_EQ(Nav->GetIEBitmap(), master->GetIEBitmap());
      delete Nav;
      Nav = nullptr;
    });
    c.Change(master);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Nav, nullptr);
    master->Update();
    delete Form;
    Form = nullptr;
  }
}

// An update of the master after its image changed updates the navigator too (it fits the new
// size); a zoom at a point synchronises the navigator once, at its end.
TEST_F(NavigatorTest, UpdatesWithTheImageAndSyncsOncePerZoom) {
  TVoradIrView* master = MakeMaster(400, 400);
  master->SetNavigator(Nav, 0);
  EXPECT_NEAR(Nav->ZoomX, 25, 1);
  EXPECT_TRUE(master->GetIEBitmap()->Allocate(100, 100, ie24RGB));
  master->Update();
  EXPECT_NEAR(Nav->ZoomX, 100, 1);

  LoadPattern(master, 400, 400);
  int32_t paints = 0;
  Nav->OnPaint = [&](platform::TObject*) { ++paints; };
  master->ZoomAt(50, 50, 200, false);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(Nav->PaintLockCount, 0);
  EXPECT_EQ(Nav->SelectionFixedWidth, master->DisplayWidth / 2);
}

// Handing the view no image (as an unlinked navigator gets) frees the image its layer owned,
// and the attached components hear of the new one.
TEST_F(NavigatorTest, NoImageFreesTheOwnedOne) {
  struct TCounted : TIEBitmap {
    explicit TCounted(int32_t& N) : Freed(N) {}
    ~TCounted() override { ++Freed; }
    int32_t& Freed;
  };
  int32_t freed = 0;
  TVoradIrView* v = MakeView(100, 100);
  auto* image = new TCounted(freed);
  EXPECT_TRUE(image->Allocate(8, 8, ie24RGB));
  v->UseExternalBitmap(image);
  v->GetCurrentLayer()->OwnsBitmap = true;
  int32_t told = 0;
  v->AddBitmapChangeEvent([&](platform::TObject*, bool) { ++told; });
  v->UseExternalBitmap(nullptr);
  EXPECT_EQ(freed, 1);
  EXPECT_NE(v->GetIEBitmap(), nullptr);
  EXPECT_EQ(v->GetIEBitmap(), v->GetCurrentLayer()->Bitmap);
  EXPECT_TRUE(v->GetCurrentLayer()->OwnsBitmap);
  EXPECT_EQ(told, 1);
  // The view tells its listeners when it goes too: it goes while the counter is here.
  delete Form;
  Form = nullptr;
}

// A navigator serves one master: linking it to another takes it from the first, so that
// neither keeps pointing at it once it is freed. A view cannot navigate itself or a view it
// navigates for.
TEST_F(NavigatorTest, RelinkingOrFreeingTheNavigatorUnlinksEveryMaster) {
  TVoradIrView* a = MakeMaster(400, 400);
  auto* b = new TVoradIrView(Form);
  b->SetBounds(300, 0, 104, 104);
  b->SetParent(Form);
  b->HandleNeeded();
  LoadPattern(b, 200, 200);
  a->SetNavigator(Nav, 0);
  b->SetNavigator(Nav, 0);
  EXPECT_EQ(a->Navigator(), nullptr);
  EXPECT_EQ(b->Navigator(), Nav);
  EXPECT_EQ(Nav->GetIEBitmap(), b->GetIEBitmap());
  delete Nav;
  Nav = nullptr;
  EXPECT_EQ(b->Navigator(), nullptr);
  a->SetZoomProperty(200);
  a->Update();
  b->SetZoomProperty(200);
  b->Update();

  a->SetNavigator(a, 0);
  EXPECT_EQ(a->Navigator(), nullptr);
  a->SetNavigator(b, 0);
  b->SetNavigator(a, 0);
  EXPECT_EQ(a->Navigator(), b);
  EXPECT_EQ(b->Navigator(), nullptr);
  a->SetZoomProperty(150);
  a->Update();
}

// A link changed in the middle of a zoom (from a view event) leaves the navigator it had
// unlocked, and the new one is not unlocked for a lock it never got.
TEST_F(NavigatorTest, ALinkChangedDuringAZoomLeavesNoNavigatorLocked) {
  TVoradIrView* master = MakeMaster(400, 400);
  auto* other = new TVoradIrView(Form);
  other->SetBounds(300, 0, 104, 104);
  other->SetParent(Form);
  other->HandleNeeded();
  master->SetNavigator(Nav, 0);
  bool relinked = false;
  master->OnViewChanging = [&](platform::TObject*, int32_t, double) {
    if (relinked) return;
    relinked = true;
    master->SetNavigator(other, 0);
  };
  master->ZoomAt(50, 50, 200, false);
  ASSERT_TRUE(relinked);
  EXPECT_EQ(Nav->PaintLockCount, 0);
  EXPECT_EQ(other->PaintLockCount, 0);
  master->OnViewChanging = nullptr;
  master->SetZoomProperty(300);
  EXPECT_EQ(other->PaintLockCount, 0);
}

// Synchronising the navigator paints the master first: a paint handler that lets the
// navigator go (or frees it) leaves the synchronisation nothing to select in.
TEST_F(NavigatorTest, PaintHandlerThatUnlinksTheNavigatorDuringASync) {
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free ? "freed" : "unlinked");
    TVoradIrView* master = MakeMaster(400, 400);
    master->SetNavigator(Nav, 0);
    bool acted = false;
    master->OnPaint = [&](platform::TObject*) {
      if (acted) return;
      acted = true;
      if (free) {
        delete Nav;
        Nav = nullptr;
      } else {
        master->SetNavigator(nullptr, 0);
      }
    };
    master->SyncNavigator();
    EXPECT_TRUE(acted);
    EXPECT_EQ(master->Navigator(), nullptr);
    master->OnPaint = nullptr;
    master->SetViewXY(50, 40);
    delete Form;
    Form = nullptr;
  }
}

// A smooth scroll toward a target the whole 32-bit range away goes toward it (and stops at the
// limit) instead of overflowing the distance and scrolling the other way.
TEST_F(NavigatorTest, SmoothScrollTowardAFarTarget) {
  TVoradIrView* v = MakeMaster(400, 400);
  v->SetViewXY(100, 100);
  ASSERT_EQ(v->ViewX, 100);
  v->SmoothScrollTo(INT32_MIN, INT32_MIN);
  for (int k = 0; k < 10 && v->SmoothScrollTimer(); ++k) v->SmoothScrollStep(nullptr);
  EXPECT_EQ(v->ViewX, 0);
  EXPECT_EQ(v->ViewY, 0);
  v->StopSmoothScroll();
}
