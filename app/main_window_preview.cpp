// The main window's preview pane: the control's bitmap, the mouse gestures on the
// placement frame and the pan, and the adjustment pane's nudge buttons.
#include "app/main_window.h"
#include "engine3d/viewer/scene_viewer.h"
#include "platform/graphics/colors.h"

namespace app {

using namespace platform;

namespace {

// A 16 x 16 arrow on the button face, pointing by Dir: 0 up, 1 left, 2 right, 3 down.
void DrawArrow(TBitmap& Glyph, int32_t Dir) {
  Glyph.SetPixelFormat(TPixelFormat::pf24bit);
  Glyph.SetSize(16, 16);
  TCanvas& C = *Glyph.Canvas();
  C.Brush()->SetColor(clBtnFace);
  C.FillRect(Rect(0, 0, 16, 16));
  C.Pen()->SetColor(clBlack);
  C.Brush()->SetColor(clBlack);
  // Each row lists the tip first and then the two base corners. Dir 2, for example, draws a tip at
  // (12, 8) with its base on the column x = 4. Dir indexes the table directly, so it must be 0 to
  // 3.
  static constexpr TPoint Tips[4][3] = {{{8, 3}, {3, 11}, {13, 11}},
                                       {{3, 8}, {11, 3}, {11, 13}},
                                       {{12, 8}, {4, 3}, {4, 13}},
                                       {{8, 12}, {3, 4}, {13, 4}}};
  C.Polygon({Tips[Dir][0], Tips[Dir][1], Tips[Dir][2]});
}

// Tag is the signed step that NudgeSource later reads back from the sender, and Dir only picks the
// arrow's picture.
TSpeedButton* NudgeButton(TComponent* Owner, TWinControl* Parent, int32_t Left, int32_t Top, int32_t Tag,
                          int32_t Dir) {
  auto* B = new TSpeedButton(Owner);
  B->SetParent(Parent);
  B->SetBounds(Left, Top, 24, 24);
  B->SetTag(Tag);
  TBitmap Glyph;
  DrawArrow(Glyph, Dir);
  B->SetGlyph(&Glyph);
  return B;
}

}  // namespace

// Panel3, Image1 and Splitter1 must exist before this runs: the groups are parented to the first,
// and handlers are set on the other two.
void TMainFrm::BuildAdjustPane() {
  // Right-aligned, so the later box ("Offset") sits at the far right.
  auto Group = [this](const char* Caption) {
    auto* G = new TGroupBox(this);
    G->SetParent(Panel3);
    G->SetCaption(Caption);
    G->SetAlign(TAlign::alRight);
    G->SetWidth(92);
    return G;
  };
  TGroupBox* GroupBox3 = Group("Offset");
  TGroupBox* GroupBox2 = Group("Zoom");
  // Holds the addresses of the form's button fields, so that Cross can fill in either set.
  struct TCross {
    TSpeedButton **Up, **Left, **Right, **Down;
  };
  // The buttons are 24 wide, so a left edge of 34 centres one at 46, half of the group's width of
  // 92. Up and left carry -1, right and down carry 1.
  auto Cross = [this](TGroupBox* G, TCross B) {
    *B.Up = NudgeButton(this, G, 34, 18, -1, 0);
    *B.Left = NudgeButton(this, G, 8, 44, -1, 1);
    *B.Right = NudgeButton(this, G, 60, 44, 1, 2);
    *B.Down = NudgeButton(this, G, 34, 70, 1, 3);
  };
  // The crosses must be built before the loops below, which copy the button pointers out of the
  // fields.
  Cross(GroupBox2, {&SBZUp, &SBZLeft, &SBZRight, &SBZDown});
  Cross(GroupBox3, {&SBOUp, &SBOLeft, &SBORight, &SBODown});
  for (TSpeedButton* B : {SBZLeft, SBZRight}) B->OnClick = [this](TObject* S) { SBZLeftRightClick(S); };
  for (TSpeedButton* B : {SBZUp, SBZDown}) B->OnClick = [this](TObject* S) { SBZUpDownClick(S); };
  for (TSpeedButton* B : {SBOLeft, SBORight}) B->OnClick = [this](TObject* S) { SBOLeftRightClick(S); };
  for (TSpeedButton* B : {SBOUp, SBODown}) B->OnClick = [this](TObject* S) { SBOUpDownClick(S); };

  Image1->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    Image1MouseDown(S, B, Sh, X, Y);
  };
  Image1->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) { Image1MouseMove(S, Sh, X, Y); };
  Image1->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
    Image1MouseUp(S, B, Sh, X, Y);
  };
  OnResize = [this](TObject* S) { FormResize(S); };
  Splitter1->OnMoved = [this](TObject* S) { FormResize(S); };
}

// Also runs after the splitter has moved. The bitmap takes the control's size one to one and is
// then drawn anew.
void TMainFrm::FormResize(TObject*) {
  if (Closing || !Image1) return;
  TBitmap* B = Image1->Picture()->Bitmap();
  B->SetPixelFormat(TPixelFormat::pf32bit);
  B->SetSize(Image1->Width(), Image1->Height());
  DrawPreview();
}

void TMainFrm::DrawPreview() {
  if (!SourcePreview || !Image1) return;
  TBitmap* B = Image1->Picture()->Bitmap();
  // A pane dragged shut leaves a bitmap without pixels, and there is nothing to draw on.
  if (B->Width() < 1 || B->Height() < 1) return;
  Source.DrawPreview(*B, WorkModel, *SourcePreview, Settings);
}

// The right button starts a pan; a press of any other button goes to the placement frame.
void TMainFrm::Image1MouseDown(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (Button == TMouseButton::mbRight) {
    // A separate flag rather than the anchor's sign: a press in the left column with no
    // scroll gives an anchor of 0 and must still pan.
    Panning = true;
    // The anchor is the sum of mouse and scroll, which the move handler solves for the scroll. A
    // press at X = 100 with a scroll of 30 stores 130, and a move to X = 90 then gives a scroll of
    // 40. The scroll is not clamped, so a move to X = 140 gives -10.
    PanAnchorX = X + Settings.PreviewScrollX;
    PanAnchorY = Y + Settings.PreviewScrollY;
    Image1->SetCursor(crHandPoint);
    return;
  }
  // The running bake reads the placement.
  if (!Pump.Busy()) Source.BeginSourceDrag(X, Y, Settings);
}

void TMainFrm::Image1MouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  // The wheel goes to the active control's form; keep it on this window.
  if (GLSceneViewer1 && GLSceneViewer1->CanFocus()) SetActiveControl(GLSceneViewer1);
  if (Panning) {
    Settings.PreviewScrollX = PanAnchorX - X;
    Settings.PreviewScrollY = PanAnchorY - Y;
    DrawPreview();
    return;
  }
  TBitmap* B = Image1->Picture()->Bitmap();
  if (B->Width() < 1 || B->Height() < 1) return;
  if (Source.SrcDragMode != -1 && Pump.Busy()) return;  // the running bake reads the placement
  // Called with or without a drag under way. The returned cursor is applied only when SrcDragMode
  // is -1, so the shape shown at the press stays for the whole drag.
  const TFrameCursor Cursor = Source.DragSourceFrame(X, Y, *B->Canvas(), Settings);
  if (Source.SrcDragMode != -1) return;
  // The order must match the values of TFrameCursor, which index this table unchecked.
  static constexpr TCursor Cursors[] = {crDefault, crSizeNWSE, crSizeNESW, crSizeAll};
  Image1->SetCursor(Cursors[static_cast<int>(Cursor)]);
}

void TMainFrm::Image1MouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  // The release of any button ends a pan. The placement has not changed then, so the source
  // preview needs no redraw.
  if (Panning) {
    Panning = false;
    PanAnchorX = -1;
    Image1->SetCursor(crDefault);
    return;
  }
  Source.EndSourceDrag();
  // Must come before DrawPreview, which draws from SourcePreview.
  Source.RedrawSourcePreview(*SourcePreview, *SourceImage);
  DrawPreview();
}

// Shared by the eight nudge buttons. Which selects the value to change: 0 and 1 are the offset's
// left/right and up/down pairs, 2 and 3 the zoom's. Clicks are ignored during a bake, which reads
// the placement.
void TMainFrm::NudgeSource(TObject* Sender, int32_t Which) {
  if (Pump.Busy()) return;
  // The sender's Tag gives the direction, -1 or 1, as set in BuildAdjustPane, so a caller must
  // pass a component that carries such a tag.
  Source.Nudge(Which, static_cast<int32_t>(static_cast<TComponent*>(Sender)->Tag()));
  Source.RedrawSourcePreview(*SourcePreview, *SourceImage);
  DrawPreview();
}

void TMainFrm::SBOLeftRightClick(TObject* Sender) { NudgeSource(Sender, 0); }
void TMainFrm::SBOUpDownClick(TObject* Sender) { NudgeSource(Sender, 1); }
void TMainFrm::SBZLeftRightClick(TObject* Sender) { NudgeSource(Sender, 2); }
void TMainFrm::SBZUpDownClick(TObject* Sender) { NudgeSource(Sender, 3); }

}  // namespace app
