// Handlers that raise: every public route of the display control that sends events is run with
// a handler raising at its first event, then its second, and so on until none is left; however
// the route ends, the locks, counters and switches it set around its handlers are as they were,
// and the view and its navigator compose and paint again. Controls told of their end by handlers
// that raise finish their teardown.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/dialogs/ie_io_previews_form.h"
#include "imaging/display/ie_palette_dialog.h"
#include "imaging/display/text/ie_text_edit.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/gui/application.h"
#include "platform/gui/messages.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using platform::TObject;

namespace {

// The view with its mouse handlers reachable, as the platform's messages reach them (a raise
// from a handler then reaches the caller, not the platform's exception box).
class TOpenView : public TVoradIrView {
public:
  using TVoradIrView::TVoradIrView;
  using TVoradIrView::MouseDown;
  using TVoradIrView::MouseMove;
  using TVoradIrView::MouseUp;
};

// Counts the events a route sends, and raises at the one numbered RaiseAt (from 1; 0: never).
struct TTrap {
  int32_t Events = 0;
  int32_t RaiseAt = 0;
  int32_t ViewComposed = 0, NavComposed = 0;  // back buffers composed
  bool Armed = true;
  void Hit() {
    if (!Armed) return;
    if (++Events == RaiseAt) throw platform::Exception("raised by a handler");
  }
};

// Every event of V goes through Trap.
void Arm(TVoradIrView* V, TTrap& Trap) {
  V->OnViewChange = [&Trap](TObject*, int32_t) { Trap.Hit(); };
  V->OnViewChanging = [&Trap](TObject*, int32_t, double) { Trap.Hit(); };
  V->OnPaint = [&Trap](TObject*) { Trap.Hit(); };
  V->OnDrawBackBuffer = [&Trap](TObject*) {
    ++Trap.ViewComposed;
    Trap.Hit();
  };
  V->OnDrawCanvas = [&Trap](TObject*, platform::TCanvas*, platform::TRect) { Trap.Hit(); };
  V->OnDrawBackground = [&Trap](TObject*, platform::TCanvas*, platform::TRect, bool& Handled) {
    Handled = false;
    Trap.Hit();
  };
  V->OnDrawLayerBox = [&Trap](TObject*, platform::TBitmap*, int32_t) { Trap.Hit(); };
  V->OnDrawPolygon = [&Trap](TObject*, int32_t, int32_t, platform::TCanvas*, int32_t, int32_t) { Trap.Hit(); };
  V->OnBeforeSelectionChange = [&Trap](TObject*) { Trap.Hit(); };
  V->OnSelectionChanging = [&Trap](TObject*) { Trap.Hit(); };
  V->OnSelectionChange = [&Trap](TObject*) { Trap.Hit(); };
  V->OnMouseInSel = [&Trap](TObject*) { Trap.Hit(); };
  V->OnMouseInResizingGrip = [&Trap](TObject*, int32_t) { Trap.Hit(); };
  V->OnZoomIn = [&Trap](TObject*, double&) { Trap.Hit(); };
  V->OnZoomOut = [&Trap](TObject*, double&) { Trap.Hit(); };
  V->OnImageChange = [&Trap](TObject*) { Trap.Hit(); };
  V->OnLayerNotify = [&Trap](TObject*, int32_t, TIELayerEvent) { Trap.Hit(); };
  V->AddBitmapChangeEvent([&Trap](TObject*, bool Destroying) {
    if (!Destroying) Trap.Hit();
  });
}

class HandlerRaises : public viewtest::ViewTest {
protected:
  // A 100 x 100 view over a 150 x 100 image with a second layer, scrolled to its far corner and
  // zoomed in (or fitted, with AutoShrink: then every update tells the view-change handlers), a
  // rectangle selected, and a navigator linked.
  void Build(bool AutoShrink) {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(200);
    V = new TOpenView(Form);
    V->SetBounds(0, 0, 104, 104);
    V->SetParent(Form);
    V->HandleNeeded();
    LoadPattern(V, 150, 100);
    const int32_t l = V->AddLayer();
    EXPECT_TRUE(V->Layer(l)->Bitmap->Allocate(40, 30, ie24RGB));
    V->Layer(l)->PosX = 20;
    V->Layer(l)->ShowBox = true;
    V->SetLayersCurrent(0);
    V->SelectionBase = iesbBitmap;
    V->SetSelectionOptions(iesoCanScroll | iesoSizeable | iesoMoveable);
    V->SelectRect(10, 10, 60, 50, 0);
    Nav = new TVoradIrView(Form);
    Nav->SetBounds(150, 0, 64, 64);
    Nav->SetParent(Form);
    Nav->HandleNeeded();
    V->SetNavigator(Nav, 1);
    Form->Show();
    V->AutoShrink = AutoShrink;
    if (!AutoShrink) {
      V->SetZoomProperty(200);
      V->SetViewXY(1000, 1000);
    }
    V->Update();
    V->Paint();
    Arm(V, Trap);
    Nav->OnViewChange = [this](TObject*, int32_t) { Trap.Hit(); };
    Nav->OnPaint = [this](TObject*) { Trap.Hit(); };
    Nav->OnDrawBackBuffer = [this](TObject*) {
      ++Trap.NavComposed;
      Trap.Hit();
    };
  }

  // What every route must leave as it was, raise or not.
  void ExpectNothingLeftSet(const std::string& Where) {
    SCOPED_TRACE(Where);
    EXPECT_EQ(V->PaintLockCount, 0);
    EXPECT_EQ(V->UpdateLockCount, 0);
    EXPECT_FALSE(V->InUpdate);
    EXPECT_FALSE(V->UpdateNested);
    EXPECT_FALSE(V->AutoScrolling);
    EXPECT_EQ(V->SelectionBase, iesbBitmap);
    EXPECT_TRUE(V->InvalidateOnUpdate);
    ASSERT_EQ(V->Navigator(), Nav);
    EXPECT_EQ(Nav->PaintLockCount, 0);
    EXPECT_EQ(Nav->UpdateLockCount, 0);
    // Both compose and paint again.
    Trap.Armed = false;
    Trap.ViewComposed = Trap.NavComposed = 0;
    V->GetIEBitmap()->Fill(double(0x204060));
    V->Update();
    V->Paint();
    Nav->Paint();
    EXPECT_GE(Trap.ViewComposed, 1);
    EXPECT_GE(Trap.NavComposed, 1);
  }

  TOpenView* V = nullptr;
  TVoradIrView* Nav = nullptr;
  TTrap Trap;
};

}  // namespace

TEST_F(HandlerRaises, EveryRouteLeavesNoLockOrSwitchSet) {
  using platform::TMouseButton;
  using platform::TShiftState;
  using platform::TShiftStateItem;
  const TShiftState held{TShiftStateItem::ssLeft};
  struct TRoute {
    const char* Name;
    std::function<void(TOpenView*, TVoradIrView*)> Run;
  };
  const TRoute routes[] = {
      {"SetZoomProperty", [](TOpenView* V, TVoradIrView*) { V->SetZoomProperty(50); }},
      {"SetZoomXProperty", [](TOpenView* V, TVoradIrView*) { V->SetZoomXProperty(50); }},
      {"SetZoomYProperty", [](TOpenView* V, TVoradIrView*) { V->SetZoomYProperty(50); }},
      {"ZoomAt", [](TOpenView* V, TVoradIrView*) { V->ZoomAt(10, 10, 50, false); }},
      {"ZoomSelection", [](TOpenView* V, TVoradIrView*) { V->ZoomSelection(true, true); }},
      {"wheel zoom", [](TOpenView* V, TVoradIrView*) { V->DoMouseWheel(120, 20, false, 20); }},
      {"SetViewXY", [](TOpenView* V, TVoradIrView*) { V->SetViewXY(0, 0); }},
      {"Fit", [](TOpenView* V, TVoradIrView*) { V->Fit(); }},
      {"Update", [](TOpenView* V, TVoradIrView*) { V->Update(); }},
      {"SelectRect", [](TOpenView* V, TVoradIrView*) { V->SelectRect(5, 5, 30, 30, 0); }},
      {"navigator sync", [](TOpenView* V, TVoradIrView*) { V->SyncNavigator(); }},
      {"navigator selection moved",
       [](TOpenView*, TVoradIrView* Nav) { Nav->SelectRect(0, 0, 20, 20, 0); }},
      {"LoadSelectionFromStream",
       [](TOpenView* V, TVoradIrView*) {
         platform::TMemoryStream s;
         V->SaveSelectionToStream(s);
         s.SetPosition(0);
         V->LoadSelectionFromStream(s, 2);
       }},
      {"RenderLayersTo",
       [](TOpenView* V, TVoradIrView*) {
         TIEBitmap merged;
         V->RenderLayersTo(&merged);
       }},
      {"selection drag past the edge",
       [held](TOpenView* V, TVoradIrView*) {
         V->SetMouseInteract(miSelect);
         V->MouseDown(TMouseButton::mbLeft, {}, 20, 20);
         V->MouseMove(held, 150, 40);
         V->MouseUp(TMouseButton::mbLeft, {}, 150, 40);
       }},
      {"layer drag past the edge",
       [held](TOpenView* V, TVoradIrView*) {
         V->SetMouseInteract(miMoveLayers);
         V->SetLayersCurrent(1);
         const int32_t x = V->Layer(1)->ScreenRect.Left + 2, y = V->Layer(1)->ScreenRect.Top + 2;
         V->MouseDown(TMouseButton::mbLeft, {}, x, y);
         V->MouseMove(held, -40, y);
         V->MouseUp(TMouseButton::mbLeft, {}, -40, y);
       }},
      {"zoom click", [](TOpenView* V, TVoradIrView*) {
         V->SetMouseInteract(miZoom);
         V->MouseDown(TMouseButton::mbLeft, {}, 30, 30);
         V->MouseUp(TMouseButton::mbLeft, {}, 30, 30);
       }},
  };
  for (const bool autoShrink : {false, true})
    for (const TRoute& r : routes) {
      const std::string name = std::string(r.Name) + (autoShrink ? ", auto-shrink" : "");
      int32_t events = -1;
      for (int32_t at = 1; at <= 400; ++at) {
        Build(autoShrink);
        Trap = TTrap{};
        Trap.RaiseAt = at;
        bool raised = false;
        try {
          r.Run(V, Nav);
        } catch (const platform::Exception&) {
          raised = true;
        }
        events = Trap.Events;
        ExpectNothingLeftSet(name + ", raise at event " + std::to_string(at) + (raised ? "" : " (caught inside)"));
        delete Form;
        Form = nullptr;
        if (events < at || HasFatalFailure()) break;
      }
      EXPECT_GE(events, 1) << name << " sends no event";
    }
}

// A control's end tells its listeners (the components' bitmap-change callbacks, a navigator's
// listeners when the link goes, a text edit's end and change handlers): one that raises ends its
// own call only, the others are still told and the teardown is finished.
TEST_F(HandlerRaises, AControlsEndLetsNoRaiseOut) {
  platform::TForm* form = new platform::TForm(nullptr);
  Form = form;
  auto raise = [] { throw platform::Exception("raised while the control ends"); };

  // Two bitmap-change callbacks, the first raising.
  int32_t told = 0;
  auto* v = new TVoradIrView(form);
  v->AddBitmapChangeEvent([&](TObject*, bool Destroying) {
    if (Destroying) raise();
  });
  v->AddBitmapChangeEvent([&](TObject*, bool Destroying) { told += Destroying ? 1 : 0; });
  delete v;
  EXPECT_EQ(told, 1);

  // A navigator whose listener raises when its master goes: the link is undone at both ends.
  auto* master = new TVoradIrView(form);
  auto* nav = new TVoradIrView(form);
  master->SetNavigator(nav, 0);
  nav->AddBitmapChangeEvent([&](TObject*, bool Destroying) {
    if (!Destroying) raise();
  });
  delete master;
  EXPECT_FALSE(nav->IsNavigator);
  nav->Update();
  nav->Paint();
  delete nav;

  // A vector control ending with a text edit open, its end and change handlers raising.
  auto* vect = new TVoradIrVect(form);
  vect->SetParent(form);
  vect->HandleNeeded();
  EXPECT_TRUE(vect->GetIEBitmap()->Allocate(80, 60, ie24RGB));
  TIEVObjectRec r;
  r.Kind = ievkTEXT;
  r.X1 = 5, r.Y1 = 5, r.X2 = 50, r.Y2 = 20;
  const int32_t h = vect->AppendObject(r);
  vect->EditingObject = h;
  vect->BeginTextEdit();
  ASSERT_TRUE(vect->IsTextEditing());
  vect->OnDeactivateTextEdit = [&](TObject*) { raise(); };
  vect->OnVectorialChanged = [&](TObject*) { raise(); };
  told = 0;
  vect->AddBitmapChangeEvent([&](TObject*, bool Destroying) { told += Destroying ? 1 : 0; });
  delete vect;
  EXPECT_EQ(told, 1);
}

// A form of the library, or a plain form holding a view, made by the application (so that its
// OnDestroy runs) goes, deleted or freed, when its OnDestroy raises: its destructor ended the
// process, and Free left it alive.
TEST_F(HandlerRaises, AFormWhoseOnDestroyRaisesGoes) {
  const struct {
    const char* Name;
    std::function<platform::TForm*()> Make;
  } forms[] = {
      {"the parameters preview dialog",
       [] {
         TfIOPreviews* f = nullptr;
         platform::Application->CreateForm(f);
         return f;
       }},
      {"the palette dialog",
       [] {
         TVoradIrPaletteDialog* f = nullptr;
         platform::Application->CreateForm(f);
         return f;
       }},
      {"a form holding a view",
       [] {
         platform::TForm* f = nullptr;
         platform::Application->CreateForm(f);
         auto* v = new TVoradIrVect(f);
         v->SetParent(f);
         EXPECT_TRUE(v->GetIEBitmap()->Allocate(30, 20, ie24RGB));
         return f;
       }},
  };
  for (const bool viaFree : {false, true})
    for (const auto& k : forms) {
      SCOPED_TRACE(std::string(k.Name) + (viaFree ? ", freed" : ", deleted"));
      platform::TForm* f = k.Make();
      f->OnDestroy = [](TObject*) { throw platform::Exception("raised while the form ends"); };
      // Told of the form's end: its owner's list loses it.
      const int32_t owned = platform::Application->ComponentCount();
      if (viaFree)
        EXPECT_NO_THROW(f->Free());
      else
        delete f;
      EXPECT_EQ(platform::Application->ComponentCount(), owned - 1);
    }
}
