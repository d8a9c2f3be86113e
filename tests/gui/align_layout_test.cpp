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
  // Builds the tree with layout active, so the bounds passed here are only starting values;
  // aligned controls are moved as their neighbours arrive. The form owns every control, and this
  // struct just keeps pointers that are valid while the form lives.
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
    // A hidden pane keeps its size and alignment but takes no space until it is shown.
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
    // The bar has no alignment, so it keeps a two-pixel margin worked out once from panel 0: 200 -
    // 4 = 196 wide and 19 - 4 = 15 high.
    ProgressBar1->SetBounds(2, 2, StatusBar1->Panels(0).Width - 4, StatusBar1->Height() - 4);
  }
  template <class T>
  T* Make(TForm* Owner, TWinControl* Parent, TAlign A, int32_t L, int32_t T0, int32_t W, int32_t H) {
    // Bounds and alignment are set before the parent, so the control already has its place among
    // its siblings when it joins their layout.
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

// The panes' contents: group boxes, track bars, labels, radio group, check box and
// the nudge group boxes aligned right in the adjustment pane.
struct PaneContents {
  // Fills panes that M has already created, so M must be built first and on the same form.
  PaneContents(TForm* F, MainWindowLayout& M) {
    GroupBox5 = Place<TGroupBox>(F, M.Panel5, 8, 4, 300, 90);
    GroupBox5->SetCaption("Object Rotate");
    for (int i = 0; i < 3; ++i) {
      // The tops are 14, 38 and 62, and the tag records which of the three bars it is.
      auto* t = Place<TTrackBar>(F, GroupBox5, 30, 14 + 24 * i, 250, 24);
      t->SetRange(0, 90);
      t->LineSize = 5;
      t->PageSize = 10;
      t->SetTag(i);
    }
    RGBakeType = Place<TRadioGroup>(F, M.Panel2, 140, 4, 100, 60);
    RGBakeType->SetCaption("Bake Type");
    RGBakeType->SetItems({"Sunrays", "X-ray"});
    GroupBox1 = Place<TGroupBox>(F, M.Panel2, 250, 4, 220, 70);
    GroupBox1->SetCaption("Shade Value");
    Place<TLabel>(F, GroupBox1, 8, 18, 40, 13)->SetCaption("Ambient");
    Place<TTrackBar>(F, GroupBox1, 50, 14, 160, 24)->SetRange(0, 20);
    CheckBox1 = Place<TCheckBox>(F, M.Panel2, 140, 70, 97, 17);
    CheckBox1->SetCaption("Self Shadow");
    // Held while built, as a loading form holds its layout.
    M.Panel3->DisableAlign();
    GroupBox2 = Place<TGroupBox>(F, M.Panel3, 280, 1, 90, 108);
    GroupBox2->SetCaption("Zoom");
    GroupBox2->SetAlign(TAlign::alRight);
    GroupBox3 = Place<TGroupBox>(F, M.Panel3, 380, 1, 97, 108);
    GroupBox3->SetCaption("Offset");
    GroupBox3->SetAlign(TAlign::alRight);
    for (TGroupBox* g : {GroupBox2, GroupBox3}) {
      // Left and top of four buttons forming a cross: top, left, right, bottom.
      const int pos[4][2] = {{30, 18}, {6, 42}, {54, 42}, {30, 66}};
      for (auto& p : pos) Place<TSpeedButton>(F, g, p[0], p[1], 24, 24);
    }
    // Both boxes now have their designed places, so one layout pass can order them by position
    // instead of by creation.
    M.Panel3->EnableAlign();
  }
  template <class T>
  T* Place(TForm* Owner, TWinControl* Parent, int32_t L, int32_t T0, int32_t W, int32_t H) {
    // Unlike Make, this sets no alignment; the two boxes that need one get it from the caller.
    T* c = new T(Owner);
    c->SetBounds(L, T0, W, H);
    c->SetParent(Parent);
    return c;
  }
  TGroupBox *GroupBox5, *GroupBox1, *GroupBox2, *GroupBox3;
  TRadioGroup* RGBakeType;
  TCheckBox* CheckBox1;
};

TEST_F(AlignLayoutTest, MainWindowLaysOutAsDesigned) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();

  EXPECT_EQ(f->ClientWidth(), 933);
  EXPECT_EQ(f->ClientHeight(), 575);
  EXPECT_EQ(m.StatusBar1->BoundsRect(), Bounds(0, 556, 933, 19));
  // The status bar spans the full width and takes 19 of the 575 rows, leaving 556 for the panes.
  EXPECT_EQ(m.Panel4->BoundsRect(), Bounds(0, 0, 450, 556));
  EXPECT_EQ(m.Splitter1->BoundsRect(), Bounds(450, 0, 3, 556));
  // The left pane and the splitter use 450 + 3 = 453 columns, so 933 - 453 = 480 remain.
  EXPECT_EQ(m.Panel1->BoundsRect(), Bounds(453, 0, 480, 556));
  // Inside the panels' one-pixel bevel.
  EXPECT_EQ(m.Panel2->BoundsRect(), Bounds(1, 1, 478, 101));
  // Inside the bevel Panel1 has 556 - 2 = 554 rows. Panel2 takes 101 of them and the hidden Panel3
  // none, which leaves 453 from row 102.
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 453));
  EXPECT_EQ(m.View->BoundsRect(), Bounds(1, 1, 448, 554));
  EXPECT_EQ(m.ProgressBar1->BoundsRect(), Bounds(2, 2, 196, 15));
  // The last panel was added 100 wide but stretches to the end of the bar: 933 - 4 * 200 = 133.
  EXPECT_EQ(m.StatusBar1->PanelRect(4), Bounds(800, 0, 133, 19));
}

TEST_F(AlignLayoutTest, ShowingTheHiddenPanesTakesTheirSpace) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();
  m.Panel3->Show();
  // The pane rests on the lower bevel, at 556 - 1 - 110 = 445, and the image shrinks to 445 - 102
  // = 343 rows.
  EXPECT_EQ(m.Panel3->BoundsRect(), Bounds(1, 445, 478, 110));
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 343));
  m.Panel5->Show();
  EXPECT_EQ(m.Panel5->BoundsRect(), Bounds(1, 1, 448, 101));
  // The view gives up the 101 rows of Panel5: 554 - 101 = 453, starting at 102.
  EXPECT_EQ(m.View->BoundsRect(), Bounds(1, 102, 448, 453));
  // Hiding the pane must give the image its full height back.
  m.Panel3->Hide();
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 453));
}

TEST_F(AlignLayoutTest, AdjustmentPaneLaysItsGroupBoxesOutFromTheRight) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  PaneContents c(f, m);
  f->Show();
  m.Panel3->Show();
  m.Panel5->Show();
  // The box further right takes the edge; both fill the pane's height inside the bevel.
  EXPECT_EQ(c.GroupBox3->BoundsRect(), Bounds(477 - 97, 1, 97, 108));
  // Panel3 is 478 wide, so its inner right edge is 477. The first box starts at 380 and this one
  // at 290, ten pixels right of where it was designed.
  EXPECT_EQ(c.GroupBox2->BoundsRect(), Bounds(477 - 97 - 90, 1, 90, 108));
  // Unaligned controls keep their designed places.
  EXPECT_EQ(c.RGBakeType->BoundsRect(), Bounds(140, 4, 100, 60));
  EXPECT_EQ(c.GroupBox5->BoundsRect(), Bounds(8, 4, 300, 90));
  EXPECT_EQ(m.Image1->BoundsRect(), Bounds(1, 102, 478, 343));
}

TEST_F(AlignLayoutTest, ResizingTheFormKeepsBandsAndStretchesTheClient) {
  TForm* f = MakeForm();
  MainWindowLayout m(f);
  f->Show();
  f->SetClientWidth(1000);
  f->SetClientHeight(600);
  // Only the client parts absorb the change: the bar keeps 19 rows at 600 - 19 = 581, the left
  // pane keeps 450 columns, and Panel1 widens to 1000 - 453 = 547.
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
  // The positions are relative to the splitter, so going from x = 1 to x = 51 is a drag of 50
  // pixels. The left pane grows from 450 to 500, and the right one keeps 933 - 503 = 430.
  platform::InjectMouseDown(m.Splitter1, TMouseButton::mbLeft, 1, 100);
  platform::InjectMouseMove(m.Splitter1, 51, 100, {TShiftStateItem::ssLeft});
  platform::InjectMouseUp(m.Splitter1, TMouseButton::mbLeft, 51, 100);
  // The whole drag reports a single move, however it is made up of mouse messages.
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(m.Panel4->Width(), 500);
  EXPECT_EQ(m.Splitter1->Left(), 500);
  EXPECT_EQ(m.Panel1->BoundsRect(), Bounds(503, 0, 430, 556));
}

TEST(AlignOrder, TopBandsStackByPositionAndBottomBandsWithTheLaterOnTheEdge) {
  TForm f(nullptr);
  f.SetClientWidth(100);
  f.SetClientHeight(100);
  // The width of 10 is arbitrary, because top and bottom bands are stretched to the form's 100
  // columns.
  auto band = [&](TAlign a, int32_t top, int32_t h) {
    auto* p = new TPanel(&f);
    p->SetBounds(0, top, 10, h);
    p->SetAlign(a);
    p->SetParent(&f);
    return p;
  };
  // Built with the layout held, as a form loading its designed controls.
  f.DisableAlign();
  // Created before t1 but placed lower, so creation order and position disagree and the result
  // shows which one counts.
  TPanel* t2 = band(TAlign::alTop, 50, 10);
  TPanel* t1 = band(TAlign::alTop, 5, 20);
  TPanel* b1 = band(TAlign::alBottom, 90, 10);
  // Both bottom bands end at row 100 (90 + 10 and 95 + 5), so position alone cannot order them.
  TPanel* b2 = band(TAlign::alBottom, 95, 5);
  TPanel* c = band(TAlign::alClient, 0, 1);
  f.EnableAlign();
  EXPECT_EQ(t1->BoundsRect(), Bounds(0, 0, 100, 20));
  EXPECT_EQ(t2->BoundsRect(), Bounds(0, 20, 100, 10));
  // Equal bottom edges: the later control takes the edge.
  EXPECT_EQ(b2->BoundsRect(), Bounds(0, 95, 100, 5));
  EXPECT_EQ(b1->BoundsRect(), Bounds(0, 85, 100, 10));
  // The client gets what is left between the bands: from 20 + 10 = 30 down to 85, which is 55
  // rows.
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
  // Of these four values only the width survives in a left-aligned control. Left, top and height
  // come from the parent, and the client beside it takes 200 - 60 = 140 columns.
  l->SetBounds(30, 40, 60, 10);
  EXPECT_EQ(l->BoundsRect(), Bounds(0, 0, 60, 100));
  EXPECT_EQ(c->BoundsRect(), Bounds(60, 0, 140, 100));
}

}  // namespace
