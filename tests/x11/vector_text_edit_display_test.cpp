// In-place editing of memo and text objects in a real window, driven by injected keys and
// mouse: caret moves, selection by keyboard and by dragging, shortcuts, undo of typing in
// the one-line edit, and the text and formats back in the record when editing ends.
#include <gtest/gtest.h>

#include <string>

#include "gui_display.h"
#include "view_display.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/display/text/ie_text_edit.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/font_engine.h"
#include "platform/gui/forms.h"
#include "platform/gui/input_injection.h"
#include "platform/system/clipboard.h"

using namespace platform;
using imaging::TVoradIrVect;

namespace {

const TShiftState Shift{TShiftStateItem::ssShift};
const TShiftState Ctrl{TShiftStateItem::ssCtrl};

class TextEditOnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!guix11::StartOnDisplay()) GTEST_SKIP() << "no X display";
    imaging::IEStaticInit();
    Started = true;
    ResetClipboardForTesting();
    V = guix11::ShowBareView<TVoradIrVect>(Form, "Text editing", 60, 60, 300, 260, 200, 160);
    EXPECT_TRUE(V->GetIEBitmap()->Allocate(200, 160, imaging::ie24RGB));
    V->SetCenter(false);
    V->Update();
    Settle();
  }
  void TearDown() override {
    delete Form;
    if (Application) Application->ProcessMessages();
    if (Started) imaging::IEStaticFinal();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }

  int32_t Add(imaging::TIEVObjKind Kind, const std::string& Text) {
    imaging::TIEVObjectRec r;
    r.Kind = Kind;
    r.X1 = 20, r.Y1 = 30, r.X2 = 46, r.Y2 = 70;  // a memo text area 25 wide: "ab c" fits
    const int32_t h = V->AppendObject(r);
    imaging::TIEVObjectRec* o = V->GetObjRecord(h);
    o->Text = Text;
    TLogFont lf;
    lf.lfHeight = -10;
    lf.SetFaceName(kTestFaceName);
    o->Font = lf;
    o->MemoFixed = 0;
    o->BrushStyle = TBrushStyle::bsSolid;
    return h;
  }

  // Selects the object and starts editing it with F2, as the user does. A memo editor lays
  // its characters out when it paints, and its caret keys and mouse hits go by that layout:
  // wait for its first paint, which comes once the window system has shown the form (on a
  // loaded display not always within a few turns of the loop).
  void EditWithF2(int32_t h) {
    V->SetFocus();
    V->DeselectAll();
    V->AddToSelection(h);
    InjectKey(Form, VK_F1 + 1);
    Settle();
    imaging::TIETextControl* m = V->MemoEditor();
    if (m && m->Visible()) {
      ASSERT_TRUE(guix11::PumpUntil([m] { return !m->PaintPending(); }, 2000)) << "the memo editor never painted";
    }
  }

  void Key(uint16_t VK, TShiftState Mods = {}) {
    InjectKey(Form, VK, Mods);
    Settle();
  }
  void Type(const std::string& S) {
    for (char c : S) InjectKey(Form, uint16_t(toupper(uint8_t(c))), {}, c);
    Settle();
  }

  TForm* Form = nullptr;
  TVoradIrVect* V = nullptr;
  bool Started = false;
};

TEST_F(TextEditOnDisplay, MemoCaretSelectionAndShortcutsByInjectedKeys) {
  const int32_t h = Add(imaging::ievkMEMO, "ab cd");
  EditWithF2(h);
  imaging::TIETextControl* m = V->MemoEditor();
  ASSERT_EQ(V->EditingObject, h);
  ASSERT_TRUE(m->Visible());
  ASSERT_TRUE(m->Focused());
  EXPECT_EQ(m->CharY[3], m->CharY[0] + 10);  // wrapped after the space

  Key(VK_END, Ctrl);
  EXPECT_EQ(m->CaretPos, 5);
  Key(VK_UP);
  EXPECT_EQ(m->CaretPos, 2);
  Key(VK_HOME);
  EXPECT_EQ(m->CaretPos, 0);
  Key(VK_RIGHT, Shift);
  Key(VK_RIGHT, Shift);
  EXPECT_EQ(m->SelStart, 0);
  EXPECT_EQ(m->SelEnd, 2);
  Key('B', Ctrl);
  Key(VK_END, Ctrl);
  Type("e");
  Key(VK_ESCAPE);

  const imaging::TIEVObjectRec* r = V->GetObjRecord(h);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(m->Visible());
  ASSERT_TRUE(r->Text);
  EXPECT_EQ(*r->Text, "ab cde");
  ASSERT_TRUE(r->MemoCharIndex);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(imaging::IEMemoFontStyle(r->MemoFormats[(*r->MemoCharIndex)[size_t(i)]]), i < 2 ? imaging::iemsBold : 0)
        << "char " << i;
}

// Shift+F1 shrinks the font of what is typed next; at a height of -1 it stays -1 (0 would be
// the default size, larger).
TEST_F(TextEditOnDisplay, ShiftF1NeverTurnsTheSmallestHeightIntoTheDefault) {
  const int32_t h = Add(imaging::ievkMEMO, "ab");
  V->GetObjRecord(h)->Font->lfHeight = -1;
  EditWithF2(h);
  ASSERT_EQ(V->EditingObject, h);
  Key(VK_END, Ctrl);
  Key(VK_F1, Shift);
  Type("x");
  Key(VK_ESCAPE);
  const imaging::TIEVObjectRec* r = V->GetObjRecord(h);
  ASSERT_TRUE(r->Text);
  ASSERT_EQ(*r->Text, "abx");
  ASSERT_TRUE(r->MemoCharIndex);
  EXPECT_EQ(imaging::IEMemoFontHeight(r->MemoFormats[(*r->MemoCharIndex)[2]]), -1);
}

TEST_F(TextEditOnDisplay, MemoSelectionByDraggingAndCopyPasteByKeys) {
  const int32_t h = Add(imaging::ievkMEMO, "ab cd");
  EditWithF2(h);
  imaging::TIETextControl* m = V->MemoEditor();
  ASSERT_TRUE(m->Visible());
  // From before "a" to just after "b" on the first line (glyphs 5 pixels wide from x = 1).
  const TShiftState held{TShiftStateItem::ssLeft};
  InjectMouseDown(m, TMouseButton::mbLeft, 1, 5);
  Settle();
  InjectMouseMove(m, 12, 5, held);
  InjectMouseUp(m, TMouseButton::mbLeft, 12, 5);
  Settle();
  EXPECT_EQ(m->SelStart, 0);
  EXPECT_EQ(m->SelEnd, 2);
  Key('C', Ctrl);
  Key(VK_END, Ctrl);
  Key('V', Ctrl);
  EXPECT_EQ(*m->Text, "ab cdab");
  // A double click inside a word selects it.
  InjectDoubleClick(m, 8, 15);
  Settle();
  EXPECT_EQ(m->SelStart, 3);
  EXPECT_EQ(m->SelEnd, 7);
}

TEST_F(TextEditOnDisplay, TextObjectTypingUndoneByEscapeAndEndedByEnter) {
  const int32_t h = Add(imaging::ievkTEXT, "ab");
  EditWithF2(h);
  imaging::TIEEdit* e = V->TextEditor();
  ASSERT_TRUE(e->Visible());
  ASSERT_TRUE(e->Focused());
  Type("cd");
  EXPECT_EQ(e->Text(), "abcd");
  Key(VK_ESCAPE);  // takes back the last change only
  EXPECT_EQ(*V->GetObjRecord(h)->Text, "abc");
  EXPECT_FALSE(e->Visible());
  EXPECT_TRUE(V->Focused());

  EditWithF2(h);
  Type("x");
  Key(VK_RETURN);
  EXPECT_EQ(*V->GetObjRecord(h)->Text, "abcx");
  EXPECT_EQ(V->EditingObject, -1);
}

}  // namespace
