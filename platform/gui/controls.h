// The control tree: TControl (anything on a form), TWinControl (a control with a
// window handle and children), TGraphicControl (drawn on its parent) and
// TCustomControl (a window drawn by its own Paint).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_surface.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/rtl/classes.h"

namespace platform {

class TWinControl;
class TForm;
class TAction;
struct TControlView;  // the desktop widget behind a control (Qt side, private)

enum class TControlStyleItem { csAcceptsControls, csCaptureMouse, csClickEvents, csOpaque, csDoubleClicks };
using TControlStyle = TSet<TControlStyleItem>;

enum class TControlStateItem { csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing,
                               csCreating, csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking };
using TControlState = TSet<TControlStateItem>;

using TMessageHandler = TEvent<void(TMessage&)>;

// Width of a vertical scroll bar and height of a horizontal one, in pixels.
constexpr int32_t ScrollBarWidth = 17;

class TControl : public TComponent {
  PLATFORM_CLASS(TControl, TComponent)
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int32_t V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int32_t V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int32_t V) { SetBounds(FLeft, FTop, FWidth, V); }
  // Moves and sizes the control; an aligned control is put back in its place by its
  // parent's layout (only the extent its alignment leaves free is kept).
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

  // The area children and drawing use, in the control's own coordinates.
  virtual TRect ClientRect() const { return Rect(0, 0, FWidth, FHeight); }
  int32_t ClientWidth() const { return ClientRect().Width(); }
  int32_t ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int32_t V) { SetClientSize(V, ClientHeight()); }
  void SetClientHeight(int32_t V) { SetClientSize(ClientWidth(), V); }
  virtual void SetClientSize(int32_t W, int32_t H);
  TPoint ClientOrigin() const;  // screen position of client (0, 0)
  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign V);
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool V);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and every parent visible up to a shown form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool V);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V);
  const std::string& Text() const { return FCaption; }
  void SetText(const std::string& V) { SetCaption(V); }
  std::string Hint;
  bool ShowHint = false;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor V);
  TColorValue Color() const { return FColor; }
  void SetColor(TColorValue V);
  // Changing the font (through the object) ends ParentFont; children that follow
  // their parent's font take it.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* V) { FFont->Assign(V); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool V);
  TControlStyle ControlStyle;
  TControlState ControlState;

  TAction* Action() const { return FAction; }
  virtual void SetAction(TAction* V);

  // Messages: Perform runs the window procedure on the calling thread.
  LRESULT Perform(uint32_t Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  // A handler for one message number; it runs before the control's own handling and
  // calls Inherited(Message) in it when it wants that too.
  void SetMessageHandler(uint32_t Msg, TMessageHandler Handler);
  void Inherited(TMessage& Message) { DefaultWndProc(Message); }
  virtual void WndProc(TMessage& Message);

  // Painting: Invalidate marks the whole control for repainting without erasing the
  // background; Update paints what is marked now; Repaint does both.
  virtual void Invalidate();
  virtual void Update();
  void Repaint() { Invalidate(); Update(); }
  void Refresh() { Repaint(); }
  bool PaintPending() const { return FPaintPending; }
  // Runs the paint now when something is marked; the desktop view calls it before
  // it shows the control.
  void PaintIfPending();

  void BringToFront();
  void SendToBack();
  TForm* ParentForm() const;

  // Desktop widget, created when the parent's is (Qt side).
  TControlView* View() const { return FView.get(); }
  void ViewNeeded();
  void DestroyView();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;

  // Runs the click as a user's click would (the action's Execute when bound).
  virtual void Click();

protected:
  friend class TWinControl;
  friend struct TControlView;
  virtual void DefaultWndProc(TMessage& Message);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void DblClick();
  virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos);
  virtual void Resize();
  virtual void TextChanged() {}
  virtual void EnabledChanged() {}
  virtual void VisibleChanged() {}
  virtual void ActionChanged();
  // Builds the desktop widget; the default is a plain window drawn by PaintView.
  virtual std::unique_ptr<TControlView> CreateView();
  // Paints the control's look on its surface (custom-drawn controls) when it is shown.
  virtual void PaintControl() {}
  void RequestAlign();
  void Changed();  // state shown by the widget changed
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Size changed by SetBounds: WM_SIZE on windows, then Resize.
  virtual void BoundsChanged(bool Moved, bool Sized);
  void UpdateBoundsRaw(int32_t L, int32_t T, int32_t W, int32_t H);

  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TCursor FCursor = crDefault;
  TColorValue FColor = clBtnFace;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  TAction* FAction = nullptr;
  bool FPaintPending = true;  // a new window needs its first paint
  std::unique_ptr<TControlView> FView;

private:
  std::map<uint32_t, TMessageHandler> FHandlers;
  void HandleMouseMessage(TMessage& Message);
  void ApplyParentFont();
  void FontChanged();
  bool FTakingParentFont = false;
};

class TWinControl : public TControl {
  PLATFORM_CLASS(TWinControl, TControl)
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<size_t>(Index)); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(const TControl* AControl) const;

  // The window handle, created on first use (parents first).
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { (void)Handle(); }
  // Destroys the window and makes it again (new handle), keeping the children.
  void RecreateWnd();
  void DestroyHandle();

  // Lays the aligned children out again (alTop, alBottom, alLeft, alRight, alClient).
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  TRect ClientRect() const override;
  // Thickness of the non-client frame on each side (Left, Top, Right, Bottom), not
  // counting scroll bars.
  virtual TRect NonClientMargins() const { return Rect(FBorderSize, FBorderSize, FBorderSize, FBorderSize); }
  // Width of the frame around the client area (a single border or client edge).
  int32_t BorderSize() const { return FBorderSize; }
  void SetBorderSize(int32_t V);

  // Keyboard focus.
  virtual bool CanFocus() const;
  void SetFocus();
  bool Focused() const;
  bool TabStop = false;

  // Scroll bars of the window (plain and flat share this state).
  struct TScrollBarState {
    int32_t Min = 0, Max = 100, Page = 0, Pos = 0;
    bool Shown = false;
    bool Enabled = true;
  };
  const TScrollBarState& ScrollBar(bool Vertical) const { return Vertical ? FVScroll : FHScroll; }
  TScrollBarState& ScrollBarState(bool Vertical) { return Vertical ? FVScroll : FHScroll; }
  // Shows or hides a bar; when that changes the client extent, WM_SIZE reaches the
  // window before this returns.
  void ShowScrollBar(bool Vertical, bool Show);
  void ScrollBarsChanged();

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  void ViewTreeNeeded();
  void SetVisible(bool V) override;

protected:
  friend class TControl;
  friend class TForm;
  void DefaultWndProc(TMessage& Message) override;
  virtual void AlignControls(TControl* AControl, TRect& R);
  virtual void AdjustClientRect(TRect& R) const { (void)R; }
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void CreateWnd();
  virtual void DestroyWnd();
  void BoundsChanged(bool Moved, bool Sized) override;
  void AlignControl(TControl* AControl);

  std::vector<TControl*> FControls;
  HWND FHandle = 0;
  int32_t FAlignLevel = 0;
  bool FAlignPending = false;
  int32_t FBorderSize = 0;
  TScrollBarState FHScroll, FVScroll;

private:
  void HandleKeyMessage(TMessage& Message);
};

// A control without a window of its own, drawn through its parent.
class TGraphicControl : public TControl {
  PLATFORM_CLASS(TGraphicControl, TControl)
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  // What Paint draws; sized to the control.
  TWindowSurface& Surface() { return FSurface; }
  // Draws on Surface().
  TCanvas* Canvas();
  virtual void Paint() {}

protected:
  void DefaultWndProc(TMessage& Message) override;
  TWindowSurface FSurface;
  std::unique_ptr<struct TSurfaceCanvas> FCanvas;
};

// A window whose look is drawn by Paint onto its surface, which the desktop shows.
class TCustomControl : public TWinControl {
  PLATFORM_CLASS(TCustomControl, TWinControl)
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TWindowSurface& Surface() { return FSurface; }
  // Draws on Surface(), which the window shows.
  TCanvas* Canvas();
  // Draws the control on Surface(); callable directly.
  virtual void Paint() {}

protected:
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;
  TWindowSurface FSurface;
  std::unique_ptr<struct TSurfaceCanvas> FCanvas;
};

// Paints a surface-drawn control now: sizes the surface to the client area and runs Paint.
void PaintSurfaceControl(TControl* Control);

}  // namespace platform
