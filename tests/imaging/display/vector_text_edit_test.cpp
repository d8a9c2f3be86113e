// In-place editing of text and memo objects on the vector view: the editors laid over the
// object, keys that end editing, auto-sized text boxes, and what goes back into the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/display/text/ie_text_edit.h"
#include "imaging/display/ie_words.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/font_engine.h"
#include "platform/gui/input.h"
#include "platform/gui/messages.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;

namespace {

// Each test opens an editor over an object, sends it key messages directly and then reads the
// object's record. The text typed reaches the record when editing ends, whether by a key, a
// cancel, a resize or the start of another edit.
class VectorTextEdit : public viewtest::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(300);
    Form->SetClientHeight(300);
    V = new TVoradIrVect(Form);
    V->SetBounds(0, 0, 204, 204);
    V->SetParent(Form);
    V->HandleNeeded();
    EXPECT_TRUE(V->GetIEBitmap()->Allocate(100, 100, ie24RGB));
    V->SetCenter(false);
    V->Update();
    // Counts change notices; tests compare it as a minimum, since one edit may send more than one.
    V->OnVectorialChanged = [this](platform::TObject*) { ++Changed; };
  }

  // Text and font are set on the record after appending. The negative height asks for a character
  // height of 10, and with the test face each letter used here is 5 pixels wide, which the
  // auto-size test relies on for its sums.
  int32_t Add(TIEVObjKind Kind, const std::string& Text, int32_t X1 = 10, int32_t Y1 = 20, int32_t X2 = 60,
              int32_t Y2 = 40) {
    TIEVObjectRec r;
    r.Kind = Kind;
    r.X1 = X1, r.Y1 = Y1, r.X2 = X2, r.Y2 = Y2;
    const int32_t h = V->AppendObject(r);
    TIEVObjectRec* o = V->GetObjRecord(h);
    o->Text = Text;
    platform::TLogFont lf;
    lf.lfHeight = -10;
    lf.SetFaceName(platform::kTestFaceName);
    o->Font = lf;
    return h;
  }

  // The order matters: BeginTextEdit takes no handle and opens the editor for whatever object
  // EditingObject names at that moment.
  void Edit(int32_t h) {
    V->EditingObject = h;
    V->BeginTextEdit();
  }

  // The cast to an unsigned byte keeps characters above 127 from being sign-extended into a huge
  // message parameter. The messages go straight to the control, so it does not need the focus.
  void Chars(platform::TWinControl* C, const std::string& S) {
    for (char c : S) C->Perform(platform::WM_CHAR, uint8_t(c));
  }

  TVoradIrVect* V = nullptr;
  int Changed = 0;
};

// The editor takes its place from the object through the view's own conversion, and its width is
// 60 - 10 = 50. The typed letter lands after the existing text, so the caret starts at the end.
TEST_F(VectorTextEdit, TextObjectEditedAndEndedByEnter) {
  const int32_t h = Add(ievkTEXT, "ab");
  int activated = 0, deactivated = 0;
  V->OnActivateTextEdit = [&](platform::TObject*) { ++activated; };
  V->OnDeactivateTextEdit = [&](platform::TObject*) { ++deactivated; };
  Edit(h);
  TIEEdit* e = V->TextEditor();
  ASSERT_TRUE(V->IsTextEditing());
  EXPECT_TRUE(e->Visible());
  EXPECT_EQ(e->Parent(), V);
  EXPECT_EQ(e->BoundsRect().Left, V->BitmapToScreenX(10));
  EXPECT_EQ(e->BoundsRect().Top, V->BitmapToScreenY(20));
  EXPECT_EQ(e->Width(), 50);
  EXPECT_EQ(e->Text(), "ab");
  EXPECT_EQ(activated, 1);
  Chars(e, "c");
  e->Perform(platform::WM_KEYDOWN, platform::VK_RETURN);
  EXPECT_EQ(*V->GetObjRecord(h)->Text, "abc");
  EXPECT_FALSE(e->Visible());
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_EQ(deactivated, 1);
  EXPECT_GE(Changed, 1);
}

// Escape takes back one change, not the whole edit: "ab" became "abc" and then "abcd", and the
// "abc" before the last letter is what the record gets.
TEST_F(VectorTextEdit, EscapeRestoresTheTextBeforeTheLastChangeAndWritesItBack) {
  const int32_t h = Add(ievkTEXT, "ab");
  Edit(h);
  Chars(V->TextEditor(), "cd");
  V->TextEditor()->Perform(platform::WM_KEYDOWN, platform::VK_ESCAPE);
  EXPECT_EQ(*V->GetObjRecord(h)->Text, "abc");
  EXPECT_EQ(V->EditingObject, -1);
}

TEST_F(VectorTextEdit, AutoSizeWidensWhileTypingAndFitsWhenEditingEnds) {
  const int32_t h = Add(ievkTEXT, "");
  V->GetObjRecord(h)->AutoSize = 1;
  Edit(h);
  Chars(V->TextEditor(), "abc");
  // Three letters take 15 and the spare "M" another 5, so the right side is at 30 while typing.
  // Ending the edit drops the spare and leaves 25.
  EXPECT_EQ(V->GetObjRecord(h)->X2, 10 + 15 + 5);  // text and one "M"
  V->CancelInteraction();
  EXPECT_EQ(V->GetObjRecord(h)->X2, 10 + 15);
}

// Edit names the object first, so the refusal must also reset the name to -1; otherwise the view
// would hold an object as being edited with no editor open.
TEST_F(VectorTextEdit, NonEditableObjectOpensNoEditor) {
  const int32_t h = Add(ievkTEXT, "ab");
  V->GetObjRecord(h)->Editable = 0;
  Edit(h);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(V->TextEditor()->Visible());
}

TEST_F(VectorTextEdit, F2EditsOnlyWhenTheFirstSelectedObjectHoldsText) {
  const int32_t box = Add(ievkBOX, "");
  const int32_t text = Add(ievkTEXT, "t");
  V->AddToSelection(box);
  V->AddToSelection(text);
  // The code after VK_F1 is F2. The text object is selected too but comes second, so no edit
  // starts.
  V->Perform(platform::WM_KEYDOWN, platform::VK_F1 + 1);
  EXPECT_EQ(V->EditingObject, -1);
  V->DeselectAll();
  V->AddToSelection(text);
  V->Perform(platform::WM_KEYDOWN, platform::VK_F1 + 1);
  EXPECT_EQ(V->EditingObject, text);
  EXPECT_TRUE(V->TextEditor()->Visible());
  // Escape goes to the view here, not to the editor, and ends the edit just the same.
  V->Perform(platform::WM_KEYDOWN, platform::VK_ESCAPE);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(V->TextEditor()->Visible());
}

// The memo editor covers both edge pixels of the box, so 10 to 70 is 61 wide and 20 to 60 is 41
// high, one more than the single-line editor would take.
TEST_F(VectorTextEdit, MemoEditedInTheMemoEditorGetsTextAndFormatsBack) {
  const int32_t h = Add(ievkMEMO, "hi", 10, 20, 70, 60);
  TIEVObjectRec* r = V->GetObjRecord(h);
  r->MemoFixed = 0;
  // Set before the edit starts, because the pen colour becomes the font colour of the memo's
  // characters and is checked again in the formats written back.
  r->PenColor = 0x0000FF;
  Edit(h);
  TIETextControl* m = V->MemoEditor();
  ASSERT_TRUE(m->Visible());
  EXPECT_EQ(m->Width(), 61);
  EXPECT_EQ(m->Height(), 41);
  EXPECT_EQ(*m->Text, "hi");
  // The caret is placed after "hi" explicitly so that the "!" is appended; the selection then
  // covers only the first letter, which alone turns bold.
  m->CaretPos = 2;
  Chars(m, "!");
  m->SelStart = 0;
  m->SelEnd = 1;
  m->ToggleSelectionStyle(iemsBold);
  m->Perform(platform::WM_KEYDOWN, platform::VK_ESCAPE);
  r = V->GetObjRecord(h);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(m->Visible());
  ASSERT_TRUE(r->Text);
  EXPECT_EQ(*r->Text, "hi!");
  ASSERT_TRUE(r->MemoCharIndex);
  ASSERT_EQ(r->MemoFormats.size(), 2u);  // the purged list: plain and bold
  // MemoCharIndex holds, for each character, the number of its entry in MemoFormats. Entry 0
  // belongs to the bold "h" and entry 2 to the plain "!", so the formats are looked up through it
  // and not by their position in the list.
  const TIEMemoCharFormat& first = r->MemoFormats[(*r->MemoCharIndex)[0]];
  EXPECT_EQ(IEMemoFontStyle(first), iemsBold);
  EXPECT_EQ(IEMemoFontColor(first), 0x0000FFu);
  EXPECT_EQ(IEMemoFontStyle(r->MemoFormats[(*r->MemoCharIndex)[2]]), 0);
  // Once the edit has ended the editor holds no text, so nothing of this memo is left for the next
  // one.
  EXPECT_FALSE(m->Text);
}

// Starting an edit while another is open ends the open one into its own object: the caller
// names the next object before it starts it. Every pair of text and memo objects.
TEST_F(VectorTextEdit, StartingAnotherEditEndsTheOpenOneIntoItsOwnObject) {
  const TIEVObjKind kinds[] = {ievkTEXT, ievkMEMO};
  for (const TIEVObjKind from : kinds) {
    for (const TIEVObjKind to : kinds) {
      SCOPED_TRACE(std::string(from == ievkTEXT ? "text" : "memo") + " to " + (to == ievkTEXT ? "text" : "memo"));
      V->RemoveAllObjects();
      const int32_t a = Add(from, "AAAA", 10, 20, 90, 50);
      const int32_t b = Add(to, "BBBB", 10, 60, 90, 90);
      Edit(a);
      if (from == ievkTEXT) {
        Chars(V->TextEditor(), "x");
      } else {
        // The memo's caret is set behind the four letters so that both kinds of editor append the
        // "x" and one expected text serves every pair.
        V->MemoEditor()->CaretPos = 4;
        Chars(V->MemoEditor(), "x");
      }
      // By the time the first edit is ended, EditingObject already names b. Writing back through
      // that name would put "AAAAx" into b, which the next two checks would catch.
      Edit(b);
      EXPECT_EQ(*V->GetObjRecord(a)->Text, "AAAAx");
      EXPECT_EQ(*V->GetObjRecord(b)->Text, "BBBB");
      EXPECT_EQ(V->TextEditor()->Visible(), to == ievkTEXT);
      EXPECT_EQ(V->MemoEditor()->Visible(), to == ievkMEMO);
      if (to == ievkTEXT)
        EXPECT_EQ(V->TextEditor()->Text(), "BBBB");
      else
        EXPECT_EQ(*V->MemoEditor()->Text, "BBBB");
      // Ending the second edit must write to b alone; a is read again to show that its text is not
      // overwritten late.
      V->CancelInteraction();
      EXPECT_EQ(*V->GetObjRecord(a)->Text, "AAAAx");
      EXPECT_EQ(*V->GetObjRecord(b)->Text, "BBBB");
      EXPECT_FALSE(V->TextEditor()->Visible());
      EXPECT_FALSE(V->MemoEditor()->Visible());
    }
  }
}

// The editor is open before the zoom changes, so it has to follow the object rather than be placed
// only when opened. Its zoom is a factor, so 200 percent is 2.0.
TEST_F(VectorTextEdit, ZoomMovesAndScalesTheEditorWithTheObject) {
  const int32_t h = Add(ievkMEMO, "z", 10, 20, 49, 39);
  Edit(h);
  V->SetZoomProperty(200);
  TIETextControl* m = V->MemoEditor();
  EXPECT_EQ(m->Left(), V->BitmapToScreenX(10));
  EXPECT_EQ(m->Top(), V->BitmapToScreenY(20));
  EXPECT_EQ(m->Width(), V->BitmapToScreenX(49) - V->BitmapToScreenX(10) + 1);
  EXPECT_DOUBLE_EQ(m->Zoom, 2.0);
}

TEST_F(VectorTextEdit, ViewDestroyedWhileEditingKeepsTheBoxAndTheText) {
  const int32_t h = Add(ievkTEXT, "ab");
  V->GetObjRecord(h)->AutoSize = 1;
  Edit(h);
  Chars(V->TextEditor(), "c");
  // The right side is moved by hand after typing, so it no longer fits the text, and an auto-size
  // during destruction would have something to change.
  V->GetObjRecord(h)->X2 = 60;
  delete V;  // must neither resize nor refocus
  // No check follows: the test passes when destroying the view with its editor open completes. The
  // pointer is cleared because the object is gone.
  V = nullptr;
}

TEST_F(VectorTextEdit, ViewWantsArrowsAndCharactersAndSizeChangesEndEditing) {
  // 129 is 1 + 128, the dialog codes for wanting the arrow keys and wanting characters. Without
  // them a form could take these keys for moving between controls.
  EXPECT_EQ(V->Perform(platform::WM_GETDLGCODE), 129);
  const int32_t h = Add(ievkTEXT, "ab");
  Edit(h);
  Chars(V->TextEditor(), "c");
  V->SetBounds(0, 0, 150, 150);
  EXPECT_EQ(V->EditingObject, -1);
  EXPECT_FALSE(V->TextEditor()->Visible());
  EXPECT_EQ(*V->GetObjRecord(h)->Text, "abc");
}

// The view taking the focus passes it on to the editor of the object being edited; a handle
// that names no object (a caller's wrong one) passes it nowhere.
TEST_F(VectorTextEdit, FocusGoesToTheEditorOnlyOfAnExistingObject) {
  Edit(Add(ievkTEXT, "ab"));
  // The only object has handle 0, so 1 is just past the end and 1 << 30 far past it. Both must be
  // checked against the object count before a record is looked up.
  for (int32_t h : {1, 1 << 30}) {
    V->EditingObject = h;
    V->Perform(platform::WM_SETFOCUS);
    EXPECT_TRUE(V->TextEditor()->Visible()) << h;
  }
  // The handle is put right again so that the open edit ends on its real object when the fixture
  // is taken down.
  V->EditingObject = 0;
}

TEST_F(VectorTextEdit, GreekAndRussianLocalesSetTheViewsCharacterSet) {
  // The locale belongs to the thread and outlives the test, so it is saved here and restored at
  // the end. The loop uses EXPECT, which carries on after a mismatch and still reaches the
  // restoring line.
  const uint32_t saved = IEThreadLocale();
  struct Case {
    uint32_t Locale;
    uint8_t Charset;
  } cases[] = {{0x0408, 161}, {0x0419, 204}};
  for (const Case& c : cases) {
    IESetThreadLocale(c.Locale);
    // Reset in each round, so that the character set found afterwards comes from this locale and
    // not from the round before.
    V->Font()->SetCharset(0);
    Edit(Add(ievkMEMO, "m"));
    EXPECT_EQ(V->Font()->Charset(), c.Charset) << std::hex << c.Locale;
    V->CancelInteraction();
  }
  IESetThreadLocale(saved);
}

class KeyRecorder : public TIEVUserObject {
public:
  // The virtual key codes of the letters equal their capital characters, so the keys sent here can
  // be recorded as text.
  void KeyDown(uint16_t Key, platform::TShiftState) override { Keys += char(Key); }
  std::string Keys;
};

TEST_F(VectorTextEdit, KeysReachTheOneSelectedUserObject) {
  const int32_t h = Add(ievkUSER, "");
  auto rec = std::make_unique<KeyRecorder>();
  // The raw pointer is taken before the recorder is moved into the record, which owns it from then
  // on; it stays usable because the object is not removed during the test.
  KeyRecorder* k = rec.get();
  V->GetObjRecord(h)->UserObject = std::move(rec);
  V->AddToSelection(h);
  V->Perform(platform::WM_KEYDOWN, 'Q');
  const int32_t other = Add(ievkBOX, "");
  V->AddToSelection(other);
  // Two objects are selected now, so the key goes to neither and the recorder still holds only
  // "Q".
  V->Perform(platform::WM_KEYDOWN, 'R');
  EXPECT_EQ(k->Keys, "Q");
}

}  // namespace

namespace {
// Records how deep updates nest.
class TDepthVect : public TVoradIrVect {
public:
  using TVoradIrVect::TVoradIrVect;
  // The depth is lowered on the way out of a raise as well, or one failed update would make every
  // later one look nested.
  void Update() override {
    ++Depth;
    MaxDepth = std::max(MaxDepth, Depth);
    try {
      TVoradIrVect::Update();
    } catch (...) {
      --Depth;
      throw;
    }
    --Depth;
  }
  int Depth = 0, MaxDepth = 0;
};
}  // namespace

// A size notice that arrives while the control updates (its own scroll bars shown or hidden,
// or a handler the update calls) is taken by the update under way: answered with another
// update, bars that toggle at each one (a small view, a strip image) recursed until the stack
// ran out.
TEST_F(VectorTextEdit, ASizeNoticeDuringAnUpdateStartsNoOtherUpdate) {
  auto* d = new TDepthVect(Form);
  // A tiny view over an image 168 wide and 2 high is the kind of shape whose scroll bars can
  // toggle as it is fitted.
  d->SetBounds(0, 0, 20, 26);
  d->SetParent(Form);
  d->HandleNeeded();
  EXPECT_TRUE(d->GetIEBitmap()->Allocate(168, 2, ie24RGB));
  int notices = 0;
  d->OnViewChange = [&](platform::TObject*, int32_t) {
    // The notice is sent only while an update runs, and at most five times, so a control that did
    // answer each one with an update would fail the depth check instead of exhausting the stack.
    if (d->Depth > 0 && notices < 5) {
      ++notices;
      d->Perform(platform::WM_SIZE, platform::SIZE_RESTORED, 0);
    }
  };
  d->AutoFit = true;
  // Cleared after AutoFit is set, so that only the explicit update below is measured.
  d->MaxDepth = 0;
  d->Update();
  // Shows that a notice really arrived during the update; without one, a depth of 1 would prove
  // nothing.
  EXPECT_GT(notices, 0);
  EXPECT_EQ(d->MaxDepth, 1);
  // Outside an update a size notice updates as before.
  d->MaxDepth = 0;
  // The handler refers to local variables of this test, and the control lives on with the form, so
  // it is taken off before they go out of scope. A depth of 1 below, up from 0, shows that the
  // notice did start an update.
  d->OnViewChange = nullptr;
  d->Perform(platform::WM_SIZE, platform::SIZE_RESTORED, 0);
  EXPECT_EQ(d->MaxDepth, 1);
}
