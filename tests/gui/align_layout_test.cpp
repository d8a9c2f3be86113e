// Layout by alignment, checked on the main window's arrangement.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/input_injection.h"
#include "platform/gui/menus.h"

using namespace platform;

namespace {

// The main window as its designer leaves it: a left pane with a hidden top pane and
// the 3D view, a splitter, the right pane with the button strip, the preview and the
// hidden adjustment pane, and the status bar with the progress bar in panel 0.
struct MainWindowLayout {
  explicit MainWindowLayout(TForm* F) {
    Menu = new TMainMenu(F);
    auto* file = NewItem(F, "File");
    Menu->Items()->Add(file);
    file->Add(NewItem(F, "Exit"));
    F->SetMenu(Menu);
    F->SetClientWidth(933);
    F->SetClientHeight(575);

    Panel4 = Make<TPanel>(F, F, TAlign::alLeft, 0, 0, 450, 575);
    Panel5 = Make<TPanel>(F, Panel4, TAlign::alTop, 1, 1, 448, 101);
    Panel5->Hide();
    View = Make<TCustomControl>(F, Panel4, TAlign::alClient, 1, 1, 448, 400);
    Splitter1 = Make<TSplitter>(F, F, TAlign::alLeft, 450, 0, 3, 575);
    Panel1 = Make<TPanel>(F, F, TAlign::alClient, 453, 0, 480, 575);
    Panel2 = Make<TPanel>(F, Panel1, TAlign::alTop, 1, 1, 478, 101);
    Image1 = Make<TImage>(F, Panel1, TAlign::alClient, 1, 102, 478, 300);
    Panel3 = Make<TPanel>(F, Panel1, TAlign::alBottom, 1, 400, 478, 110);
    Panel3->Hide();
    StatusBar1 = Make<TStatusBar>(F, F, TAlign::alBottom, 0, 556, 933, 19);
    for (int32_t w : {200, 200, 200, 200, 100}) StatusBar1->AddPanel(w);
    ProgressBar1 = new TProgressBar(F);
    ProgressBar1->SetParent(StatusBar1);
    ProgressBar1->SetBounds(2, 2, StatusBar1->Panels(0).Width - 4, StatusBar1->Height() - 4);
  }
  template <class T>
  T* Make(TForm* Owner, TWinControl* Parent, TAlign A, int32_t L, int32_t T0, int32_t W, int32_t H) {
    T* c = new T(Owner);
    c->SetBounds(L, T0, W, H);
    c->SetAlign(A);
    c->SetParent(Parent);
    return c;
  }
  TMainMenu* Menu;
  TPanel *Panel4, *Panel5, *Panel1, *Panel2, *Panel3;
  TCustomControl* View;
  TSplitter* Splitter1;
  TImage* Image1;
  TStatusBar* StatusBar1;
  TProgressBar* ProgressBar1;
};

class AlignLayoutTest : public guitest::GuiTest {};

TEST_F(AlignLayoutTest, MainWindowLaysOutAsDesigned) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();

  EXPECT_EQ(f->ClientWidth(), 933);
  EXPECT_EQ(f->ClientHeight(), 575);
  EXPECT_EQ(m.StatusBar1->BoundsRect(), Bounds(0, 556, 933, 19));
  EXPECT_EQ(m.Panel4->BoundsRect(), Bounds(0, 0, 450, 556));
  EXPECT_EQ(m.Splitter1->BoundsRect(), Bounds(450, 0, 3, 556));
  EXPECT_EQ(m.Panel1->BoundsRect(), Bounds(453, 0, 480, 556));
  // Inside the panels' one-pixel bevel.
  EXPECT_EQ(m.Panel2->BoundsRect(), Bounds(1, 1, 478, 101));
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 453));
  EXPECT_EQ(m.View->BoundsRect(), Bounds(1, 1, 448, 554));
  EXPECT_EQ(m.ProgressBar1->BoundsRect(), Bounds(2, 2, 196, 15));
  EXPECT_EQ(m.StatusBar1->PanelRect(4), Bounds(800, 0, 133, 19));
}

TEST_F(AlignLayoutTest, ShowingTheHiddenPanesTakesTheirSpace) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();
  m.Panel3->Show();
  EXPECT_EQ(m.Panel3->BoundsRect(), Bounds(1, 445, 478, 110));
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 343));
  m.Panel5->Show();
  EXPECT_EQ(m.Panel5->BoundsRect(), Bounds(1, 1, 448, 101));
  EXPECT_EQ(m.View->BoundsRect(), Bounds(1, 102, 448, 453));
  m.Panel3->Hide();
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 453));
}

TEST_F(AlignLayoutTest, ResizingTheFormKeepsBandsAndStretchesTheClient) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();
  f->SetClientWidth(1000);
  f->SetClientHeight(600);
  EXPECT_EQ(m.StatusBar1->BoundsRect(), Bounds(0, 581, 1000, 19));
  EXPECT_EQ(m.Panel4->BoundsRect(), Bounds(0, 0, 450, 581));
  EXPECT_EQ(m.Panel1->BoundsRect(), Bounds(453, 0, 547, 581));
}

TEST_F(AlignLayoutTest, DraggingTheSplitterResizesTheLeftPaneOnce) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  int moved = 0;
  m.Splitter1->OnMoved = [&](TObject*) { ++moved; };
  f->Show();
  platform::InjectMouseDown(m.Splitter1, TMouseButton::mbLeft, 1, 100);
  platform::InjectMouseMove(m.Splitter1, 51, 100, {TShiftStateItem::ssLeft});
  platform::InjectMouseUp(m.Splitter1, TMouseButton::mbLeft, 51, 100);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(m.Panel4->Width(), 500);
  EXPECT_EQ(m.Splitter1->Left(), 500);
  EXPECT_EQ(m.Panel1->BoundsRect(), Bounds(503, 0, 430, 556));
}

TEST(AlignOrder, TopBandsStackByPositionAndBottomBandsWithTheLaterOnTheEdge) {
  TForm f(nullptr);
  f.SetClientWidth(100);
  f.SetClientHeight(100);
  auto band = [&](TAlign a, int32_t top, int32_t h) {
    auto* p = new TPanel(&f);
    p->SetBounds(0, top, 10, h);
    p->SetAlign(a);
    p->SetParent(&f);
    return p;
  };
  // Built with the layout held, as a form loading its designed controls.
  f.DisableAlign();
  TPanel* t2 = band(TAlign::alTop, 50, 10);
  TPanel* t1 = band(TAlign::alTop, 5, 20);
  TPanel* b1 = band(TAlign::alBottom, 90, 10);
  TPanel* b2 = band(TAlign::alBottom, 95, 5);
  TPanel* c = band(TAlign::alClient, 0, 1);
  f.EnableAlign();
  EXPECT_EQ(t1->BoundsRect(), Bounds(0, 0, 100, 20));
  EXPECT_EQ(t2->BoundsRect(), Bounds(0, 20, 100, 10));
  // Equal bottom edges: the later control takes the edge.
  EXPECT_EQ(b2->BoundsRect(), Bounds(0, 95, 100, 5));
  EXPECT_EQ(b1->BoundsRect(), Bounds(0, 85, 100, 10));
  EXPECT_EQ(c->BoundsRect(), Bounds(0, 30, 100, 55));
}

TEST(AlignOrder, WidthOfAnAlignedControlIsKeptButItsPlaceIsNot) {
  TForm f(nullptr);
  f.SetClientWidth(200);
  f.SetClientHeight(100);
  auto* l = new TPanel(&f);
  l->SetAlign(TAlign::alLeft);
  l->SetParent(&f);
  auto* c = new TPanel(&f);
  c->SetAlign(TAlign::alClient);
  c->SetParent(&f);
  l->SetBounds(30, 40, 60, 10);
  EXPECT_EQ(l->BoundsRect(), Bounds(0, 0, 60, 100));
  EXPECT_EQ(c->BoundsRect(), Bounds(60, 0, 140, 100));
}

}  // namespace
