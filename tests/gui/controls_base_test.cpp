// The control tree: owner and parent, visibility, enabled state, bounds and client
// size, handles, fonts and message handlers.
#include <gtest/gtest.h>

#include <vector>

#include "gui_fixture.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/std_controls.h"

using namespace platform;

namespace {

class ControlsBaseTest : public guitest::GuiTest {};

TEST_F(ControlsBaseTest, ParentFreesItsControlsAndOwnerFreesTheRest) {
  // Counts destructor runs. Freed must be set before the object dies, because the destructor
  // writes through it.
  struct Probe : TPanel {
    using TPanel::TPanel;
    int* Freed = nullptr;
    ~Probe() override { ++*Freed; }
  };
  int freed = 0;
  auto* owner = new TForm(nullptr);
  auto* p = new Probe(owner);
  p->Freed = &freed;
  p->SetParent(owner);
  auto* child = new Probe(owner);
  child->Freed = &freed;
  child->SetParent(p);
  auto* orphan = new Probe(owner);  // owned, never parented
  orphan->Freed = &freed;
  EXPECT_EQ(owner->ComponentCount(), 3);
  delete owner;
  // One for each probe: p goes with its parent, child with p, and orphan with its owner. A control
  // freed by both parent and owner would push the count higher.
  EXPECT_EQ(freed, 3);
}

TEST_F(ControlsBaseTest, FreeingAChildLeavesTheParentAndRelaysOut) {
  TForm* f = MakeForm(100, 100);
  auto* top = new TPanel(f);
  top->SetAlign(TAlign::alTop);
  top->SetHeight(30);
  top->SetParent(f);
  auto* client = new TPanel(f);
  client->SetAlign(TAlign::alClient);
  client->SetParent(f);
  EXPECT_EQ(client->Top(), 30);
  // Deleting a control directly takes it out of its parent, and the client then grows over the 30
  // rows it held.
  delete top;
  EXPECT_EQ(f->ControlCount(), 1);
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 0, 100, 100));
}

TEST_F(ControlsBaseTest, ResizeFiresOnlyWhenTheSizeChanges) {
  TPanel p(nullptr);
  int resizes = 0;
  p.OnResize = [&](TObject*) { ++resizes; };
  p.SetBounds(0, 0, 50, 50);
  p.SetBounds(10, 10, 50, 50);  // moved only
  p.SetWidth(60);
  // The first SetBounds and SetWidth change the size; the move between them does not count.
  EXPECT_EQ(resizes, 2);
}

TEST_F(ControlsBaseTest, ClientSizeExcludesTheFrame) {
  TForm f(nullptr);
  f.SetClientWidth(933);
  f.SetClientHeight(575);
  EXPECT_EQ(f.ClientWidth(), 933);
  EXPECT_EQ(f.ClientHeight(), 575);
  EXPECT_GT(f.Width(), 933);
  TEdit e(nullptr);
  e.SetBounds(0, 0, 121, 21);
  // The edit's border takes two pixels on each side: 121 - 4 = 117.
  EXPECT_EQ(e.ClientWidth(), 117);
  // Dropping the frame keeps the client size, so the outer width shrinks to 933.
  f.SetBorderStyle(TFormBorderStyle::bsNone);
  EXPECT_EQ(f.Width(), 933);
  EXPECT_EQ(f.ClientHeight(), 575);
}

TEST_F(ControlsBaseTest, HandlesAreMadeOnDemandAndRemadeOnRecreate) {
  TForm* f = MakeForm();
  auto* p = new TPanel(f);
  p->SetParent(f);
  EXPECT_FALSE(p->HandleAllocated());
  EXPECT_FALSE(f->HandleAllocated());
  // Asking for a child's handle creates the parent's window as well, since a child window needs an
  // existing parent.
  const HWND h = p->Handle();
  EXPECT_TRUE(p->HandleAllocated());
  EXPECT_TRUE(f->HandleAllocated());  // parents first
  EXPECT_EQ(FindControl(h), p);
  int creates = 0;
  // Installed after the first creation, so only the recreation is counted. Inherited passes the
  // message on to the control's own handling.
  p->SetMessageHandler(WM_CREATE, [&](TMessage& m) {
    ++creates;
    p->Inherited(m);
  });
  p->RecreateWnd();
  EXPECT_NE(p->Handle(), h);
  // The old handle must stop resolving once the window has been remade.
  EXPECT_EQ(FindControl(h), nullptr);
  EXPECT_EQ(creates, 1);
}

TEST_F(ControlsBaseTest, HiddenAndDisabledParentsCoverTheirChildren) {
  TForm* f = MakeForm();
  auto* p = new TPanel(f);
  p->SetParent(f);
  auto* b = new TButton(f);
  b->SetParent(p);
  EXPECT_FALSE(b->Showing());
  f->Show();
  EXPECT_TRUE(b->Showing());
  p->Hide();
  EXPECT_FALSE(b->Showing());
  // Visible is the control's own flag, while Showing also depends on its parents.
  EXPECT_TRUE(b->Visible());
  p->Show();
  p->SetEnabled(false);
  EXPECT_FALSE(b->CanFocus());
}

TEST_F(ControlsBaseTest, ChildrenFollowTheParentFontUntilTheyChangeTheirOwn) {
  TForm f(nullptr);
  auto* p = new TPanel(&f);
  p->SetParent(&f);
  auto* l = new TLabel(&f);
  l->SetParent(p);
  f.Font()->SetName("Tahoma");
  f.Font()->SetHeight(-11);
  EXPECT_EQ(l->Font()->Name(), "Tahoma");
  EXPECT_TRUE(l->ParentFont());
  // Changing the label's own font cuts the link to the parent, so the later change to -12 reaches
  // the panel but not the label.
  l->Font()->SetHeight(-14);
  EXPECT_FALSE(l->ParentFont());
  f.Font()->SetHeight(-12);
  EXPECT_EQ(p->Font()->Height(), -12);
  EXPECT_EQ(l->Font()->Height(), -14);
  // Joining again takes over the parent's current font at once.
  l->SetParentFont(true);
  EXPECT_EQ(l->Font()->Height(), -12);
}

TEST_F(ControlsBaseTest, MessageHandlersByNumberRunBeforeTheControlsOwn) {
  TPanel p(nullptr);
  std::vector<std::string> seen;
  p.SetMessageHandler(WM_SIZE, [&](TMessage& m) {
    seen.push_back("size " + std::to_string(LParamX(m.LParam)) + "x" + std::to_string(LParamY(m.LParam)));
  });
  p.SetBounds(0, 0, 30, 20);
  const uint32_t custom = RegisterWindowMessage("RaveltCustom");
  p.SetMessageHandler(custom, [&](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam) * 2; });
  // Perform returns the Result the handler sets, here 21 * 2. SendMessage reaches the same handler
  // through the window handle.
  EXPECT_EQ(p.Perform(custom, 21), 42);
  EXPECT_EQ(p.Perform(WM_USER + 99), 0);  // unhandled
  EXPECT_EQ(seen, (std::vector<std::string>{"size 30x20"}));
  EXPECT_EQ(SendMessage(p.Handle(), custom, 5, 0), 10);
}

TEST_F(ControlsBaseTest, TagHintCursorAndPublishedProperties) {
  TButton b(nullptr);
  b.SetTag(-1);
  b.Hint = "Bake";
  b.SetCursor(crHandPoint);
  EXPECT_EQ(b.Tag(), -1);
  SetPropValue(b, "Caption", std::string("OK"));
  // Integer properties travel as int64_t whatever the width of the member.
  SetPropValue(b, "Width", int64_t(87));
  EXPECT_EQ(b.Caption(), "OK");
  EXPECT_EQ(b.Width(), 87);
  // std::get throws if the value holds another type, so this checks the property's type too.
  EXPECT_EQ(std::get<bool>(GetPropValue(b, "Default")), false);
}

}  // namespace
