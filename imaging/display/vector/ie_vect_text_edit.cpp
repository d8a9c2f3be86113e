// In-place editing of text and memo objects: the view's hidden one-line edit or memo editor
// is laid over the object, styled like it, and takes the keyboard; the edited text goes back
// into the object when editing ends. Also the view's own key, focus and size handling that
// starts and ends editing.
#include <algorithm>

#include "imaging/core/ie_routines.h"
#include "imaging/display/ie_words.h"
#include "imaging/display/text/ie_memo_object.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/display/text/ie_text_edit.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/gui/messages.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

using platform::TShiftState;

namespace {
constexpr uint16_t VK_F2 = platform::VK_F1 + 1;
}  // namespace

void TVoradIrVect::CreateTextEditors() {
  FTextEdit = new TIEEdit(this);
  FTextEdit->Hide();
  FMemoEdit = new TIETextControl(this);
  FMemoEdit->Hide();
}

platform::TNotifyEvent TVoradIrVect::OnTextEditCursorMoved() const { return FMemoEdit->OnCursorMoved; }
void TVoradIrVect::SetOnTextEditCursorMoved(const platform::TNotifyEvent& Value) { FMemoEdit->OnCursorMoved = Value; }

// Greek and Russian thread locales get the matching character set, so that typed 8-bit text
// shows in their script.
void TVoradIrVect::ApplyEditCharset() {
  const uint32_t lang = IEThreadLocale() & 0x3FF;
  if (lang == 8) Font()->SetCharset(161);
  if (lang == 25) Font()->SetCharset(204);
}

TIEVObjectRec* TVoradIrVect::TextEditRecord() {
  if (!FTextEditActive || FTextEditRemovals != FObjectTableRemovals) return nullptr;
  TIEVObjectRec* r = GetObjRecord(FTextEditObject);
  return r && r->Kind == FTextEditKind ? r : nullptr;
}

void TVoradIrVect::BeginTextEdit() {
  if (EditingObject < 0 || !FTextEdit) return;
  if (FTextEditActive) {
    // The open edit belongs to the object it was started on: the caller has named the next
    // one already. Ending it runs the change events, which may take that one away.
    const int32_t next = EditingObject;
    const uint64_t removals = FObjectTableRemovals;
    EndTextEdit();
    if (removals != FObjectTableRemovals) {
      EditingObject = -1;
      return;
    }
    EditingObject = next;
  }
  TIEVObjectRec* r = GetObjRecord(EditingObject);
  if (!r) return;
  if (!r->Editable) {
    EditingObject = -1;
    return;
  }
  if (r->Kind != ievkTEXT && r->Kind != ievkMEMO) return;
  FTextEditObject = EditingObject;
  FTextEditKind = r->Kind;
  FTextEditRemovals = FObjectTableRemovals;
  if (r->Kind == ievkTEXT) {
    FTextEdit->SetParent(this);
    FTextEdit->SetBorderSize(0);
    PlaceTextEditor();
    ApplyEditCharset();
    FTextEdit->OnKeyDown = platform::TKeyEvent(this, &TVoradIrVect::TextEditKeyDown);
    FTextEdit->OnChange = platform::TNotifyEvent(this, &TVoradIrVect::TextEditChange);
    FTextEdit->SetText(r->Text ? platform::AnsiToUtf8(*r->Text) : std::string());
    FTextEdit->ClearUndo();
    FTextEdit->Show();
    if (FTextEdit->CanFocus()) FTextEdit->SetFocus();
  } else if (r->Kind == ievkMEMO) {
    FMemoEdit->ViewBitmap = BackBuffer();
    FMemoEdit->SetParent(this);
    PlaceTextEditor();
    ApplyEditCharset();
    FMemoEdit->OnKeyDown = platform::TKeyEvent(this, &TVoradIrVect::MemoEditKeyDown);
    // The editor works on copies: the object keeps its text until editing ends.
    FMemoEdit->Text = r->Text;
    FMemoEdit->CharFormatIndex = r->MemoCharIndex;
    FMemoEdit->CharFormats = r->MemoFormats;
    FMemoEdit->LoadText();
    FMemoEdit->Show();
    if (FMemoEdit->CanFocus()) FMemoEdit->SetFocus();
  }
  FTextEditActive = true;
  if (OnActivateTextEdit.Assigned()) OnActivateTextEdit(this);
}

void TVoradIrVect::PlaceTextEditor() {
  if (!FTextEdit) return;
  // An open editor stays over its own object.
  TIEVObjectRec* r = FTextEditActive ? TextEditRecord() : EditingObject >= 0 ? GetObjRecord(EditingObject) : nullptr;
  if (!r) return;
  const int32_t sx1 = BitmapToScreenX(r->X1), sy1 = BitmapToScreenY(r->Y1);
  const int32_t sx2 = BitmapToScreenX(r->X2), sy2 = BitmapToScreenY(r->Y2);
  if (r->Kind == ievkTEXT) {
    const int32_t height = r->Font ? r->Font->lfHeight : 0;
    FTextEdit->SetBounds(sx1, sy1, sx2 - sx1, sy2 - sy1);
    platform::TFont* f = FTextEdit->Font();
    f->SetColor(r->PenColor);
    FTextEdit->SetColor(r->BrushStyle != platform::TBrushStyle::bsSolid ? Background() : r->BrushColor);
    f->SetHeight(height != 0 ? platform::TruncSat32(height * ZoomYFactor) : sy2 - sy1);
    f->SetName(r->Font ? r->Font->FaceName() : std::string());
    f->SetStyle(r->Font ? IELogFontStyles(&*r->Font) : platform::TFontStyles{});
  } else if (r->Kind == ievkMEMO) {
    FMemoEdit->SetBounds(sx1, sy1, sx2 - sx1 + 1, sy2 - sy1 + 1);
    IEStyleMemoEditor(*FMemoEdit, *r);
    FMemoEdit->Zoom = ZoomY / 100;
  }
}

void TVoradIrVect::EndTextEdit() {
  if (!FTextEditActive) return;
  // The text goes into the object the edit was started on, if it is still there; the editor
  // that was opened closes either way.
  TIEVObjectRec* r = TextEditRecord();
  FTextEditActive = false;
  FTextEditObject = -1;
  const bool destroying = FTextEditDestroying;
  if (FTextEditKind == ievkTEXT) {
    if (r) {
      r->Text = platform::Utf8ToAnsi(FTextEdit->Text());
      if (!destroying && r->AutoSize) {
        GetCanvas()->SetFont(FTextEdit->Font());
        r->X2 = r->X1 + platform::TruncSat32(GetCanvas()->TextWidth(FTextEdit->Text()) / ZoomXFactor);
      }
    }
    FTextEdit->Hide();
  } else {
    FMemoEdit->PurgeFormats();
    if (r) {
      if (!destroying && r->AutoSize) r->Y2 = r->Y1 + platform::TruncSat32(FMemoEdit->ClientHeight() / ZoomYFactor);
      r->Text = std::move(FMemoEdit->Text);
      r->MemoCharIndex = std::move(FMemoEdit->CharFormatIndex);
      r->MemoFormats = std::move(FMemoEdit->CharFormats);
    }
    FMemoEdit->Text.reset();
    FMemoEdit->CharFormatIndex.reset();
    FMemoEdit->CharFormats.clear();
    FMemoEdit->TextLen = 0;
    FMemoEdit->Hide();
  }
  if (OnDeactivateTextEdit.Assigned()) OnDeactivateTextEdit(this);
  if (!destroying && CanFocus()) SetFocus();
  DoVectorialChanged();
}

void TVoradIrVect::TextEditChange(platform::TObject*) {
  TIEVObjectRec* r = TextEditRecord();
  if (!r || !r->AutoSize) return;
  GetCanvas()->SetFont(FTextEdit->Font());
  const int32_t w = GetCanvas()->TextWidth(FTextEdit->Text());
  FTextEdit->SetWidth(w);
  r->X2 = r->X1 + platform::TruncSat32((w + GetCanvas()->TextWidth("M")) / ZoomXFactor);
  Update();
}

void TVoradIrVect::TextEditKeyDown(platform::TObject* Sender, uint16_t& Key, TShiftState Shift) {
  if (OnTextKeyDown.Assigned()) OnTextKeyDown(Sender, Key, Shift);
  if (Key == platform::VK_RETURN) {
    Key = 0;
    CancelInteraction();
    DoVectorialChanged();
  } else if (Key == platform::VK_ESCAPE) {
    Key = 0;
    FTextEdit->Perform(platform::WM_UNDO);
    CancelInteraction();
  }
}

void TVoradIrVect::MemoEditKeyDown(platform::TObject* Sender, uint16_t& Key, TShiftState Shift) {
  if (OnTextKeyDown.Assigned()) OnTextKeyDown(Sender, Key, Shift);
  if (Key == platform::VK_ESCAPE) {
    Key = 0;
    CancelInteraction();
  }
}

void TVoradIrVect::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == platform::VK_ESCAPE) {
    EndTextEdit();
    EditingObject = -1;
  } else if (Key == VK_F2 && !SelectedObjects().empty()) {
    const int32_t h = SelectedObjects().front();
    const TIEVObjectRec* r = GetObjRecord(h);
    if (r && (r->Kind == ievkTEXT || r->Kind == ievkMEMO)) {
      EndTextEdit();
      EditingObject = h;
      BeginTextEdit();
    }
  }
  TVoradIrView::KeyDown(Key, Shift);
}

void TVoradIrVect::DefaultWndProc(platform::TMessage& Message) {
  using namespace platform;
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_KEYDOWN: {
      TVoradIrView::DefaultWndProc(Message);
      if (SelectedObjects().size() != 1) return;
      TIEVObjectRec* r = GetObjRecord(SelectedObjects().front());
      if (r && r->Kind == ievkUSER && r->UserObject) {
        TUserObjectCall call(*this);
        r->UserObject->KeyDown(uint16_t(Message.WParam), CurrentKeyShiftState());
      }
      return;
    }
    case WM_SETFOCUS:
      TVoradIrView::DefaultWndProc(Message);
      if (TextEditRecord()) {
        TWinControl* editor =
            FTextEditKind == ievkMEMO ? static_cast<TWinControl*>(FMemoEdit) : static_cast<TWinControl*>(FTextEdit);
        if (editor->Visible() && editor->CanFocus()) editor->SetFocus();
      }
      Invalidate();
      return;
    case WM_SIZE:
      TVoradIrView::DefaultWndProc(Message);
      // One that arrives during an update (the scroll bars it shows or hides) is the update's
      // own: answered with another, bars that toggle at each one recursed without end.
      if (!InUpdate) {
        CancelInteraction();
        Update();
      }
      return;
    default:
      TVoradIrView::DefaultWndProc(Message);
  }
}

}  // namespace imaging
