// More controls: panel, splitter, image, speed button, track bar, progress bar,
// status bar, up-down and page control.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/std_controls.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"

namespace platform {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
  PLATFORM_CLASS(TPanel, TCustomControl)
public:
  explicit TPanel(TComponent* AOwner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut V);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut V);
  int32_t BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t V);
  int32_t BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t V);
  TAlignment Alignment = TAlignment::taCenter;
  void Paint() override;

protected:
  // Children are laid out inside the border and the bevels.
  void AdjustClientRect(TRect& R) const override;

private:
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  int32_t FBevelWidth = 1;
  int32_t FBorderWidth = 0;
};

// Drag it to resize the control it borders; OnMoved follows each completed move.
class TSplitter : public TGraphicControl {
  PLATFORM_CLASS(TSplitter, TGraphicControl)
public:
  explicit TSplitter(TComponent* AOwner);
  int32_t MinSize = 30;
  TNotifyEvent OnMoved;
  // The control this splitter resizes (found from the alignment when needed).
  TControl* FindControl() const;
  void Paint() override;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

private:
  TControl* FControl = nullptr;
  int32_t FDownPos = 0;
  int32_t FStartSize = 0;
  int32_t FNewSize = 0;
  bool FDragging = false;
};

// Shows a picture; a change of the picture repaints the control.
class TImage : public TGraphicControl {
  PLATFORM_CLASS(TImage, TGraphicControl)
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* V) { FPicture->Assign(V); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool V);
  bool Center() const { return FCenter; }
  void SetCenter(bool V);
  bool Transparent = false;
  void Paint() override;

private:
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
};

class TSpeedButton : public TGraphicControl {
  PLATFORM_CLASS(TSpeedButton, TGraphicControl)
public:
  explicit TSpeedButton(TComponent* AOwner);
  // Buttons of one parent with the same non-zero group index act as radio buttons.
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t V);
  bool Down() const { return FDown; }
  void SetDown(bool V);
  bool AllowAllUp = false;
  bool Flat = false;
  // The button's picture (NumGlyphs states side by side; the first is drawn).
  TBitmap* Glyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* V) { FGlyph->Assign(V); }
  int32_t NumGlyphs = 1;
  void Paint() override;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void ActionChanged() override;

private:
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FPressed = false;
  std::unique_ptr<TBitmap> FGlyph;
};

enum class TTrackBarOrientation { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
  PLATFORM_CLASS(TTrackBar, TWinControl)
public:
  explicit TTrackBar(TComponent* AOwner);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t V);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t V);
  void SetRange(int32_t AMin, int32_t AMax);
  int32_t Position() const { return FPosition; }
  // Clamped to Min..Max; a change runs OnChange, also when set in code.
  void SetPosition(int32_t V);
  int32_t LineSize = 1;
  int32_t PageSize = 2;
  int32_t Frequency = 1;
  TTrackBarOrientation Orientation = TTrackBarOrientation::trHorizontal;
  TNotifyEvent OnChange;
  // Thumb position along the channel for a value, and back (client coordinates).
  int32_t ValueToPixel(int32_t V) const;
  int32_t PixelToValue(int32_t P) const;

protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  int32_t FMin = 0, FMax = 10, FPosition = 0;
  bool FDragging = false;
};

class TProgressBar : public TWinControl {
  PLATFORM_CLASS(TProgressBar, TWinControl)
public:
  explicit TProgressBar(TComponent* AOwner);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t V);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t V);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t V);
  int32_t Step = 10;
  void StepIt() { SetPosition(FPosition + Step >= FMax ? FMin + (FPosition + Step - FMax) : FPosition + Step); }
  void StepBy(int32_t Delta) { SetPosition(FPosition + Delta); }

protected:
  std::unique_ptr<TControlView> CreateView() override;

private:
  int32_t FMin = 0, FMax = 100, FPosition = 0;
};

struct TStatusPanel {
  std::string Text;
  int32_t Width = 50;
  TAlignment Alignment = TAlignment::taLeftJustify;
};

class TStatusBar : public TWinControl {
  PLATFORM_CLASS(TStatusBar, TWinControl)
public:
  explicit TStatusBar(TComponent* AOwner);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  TStatusPanel& Panels(int Index) { return FPanels.at(static_cast<size_t>(Index)); }
  TStatusPanel& AddPanel(int32_t Width, const std::string& Text = {});
  void SetPanelText(int Index, const std::string& Text);
  // Left edge and width of a panel in client coordinates; the last one reaches the end.
  TRect PanelRect(int Index) const;
  bool SimplePanel = false;
  std::string SimpleText;

protected:
  std::unique_ptr<TControlView> CreateView() override;

private:
  std::vector<TStatusPanel> FPanels;
};

enum class TUDBtnType { btNext, btPrev };
using TUDClickEvent = TEvent<void(TObject* Sender, TUDBtnType Button)>;

class TUpDown : public TWinControl {
  PLATFORM_CLASS(TUpDown, TWinControl)
public:
  explicit TUpDown(TComponent* AOwner);
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Increment = 1;
  bool Wrap = false;
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t V);
  // The edit box that shows the position.
  TWinControl* Associate() const { return FAssociate; }
  void SetAssociate(TWinControl* V);
  TUDClickEvent OnClick;
  // As a click on the upper (btNext) or lower (btPrev) arrow.
  void Step(TUDBtnType Button);

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  int32_t FPosition = 0;
  TWinControl* FAssociate = nullptr;
};

class TPageControl;

class TTabSheet : public TWinControl {
  PLATFORM_CLASS(TTabSheet, TWinControl)
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* V);
  bool TabVisible = true;
  int PageIndex() const;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
};

class TPageControl : public TWinControl {
  PLATFORM_CLASS(TPageControl, TWinControl)
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int Index) const { return FPages.at(static_cast<size_t>(Index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  // In code: no OnChange.
  void SetActivePage(TTabSheet* V);
  int ActivePageIndex() const;
  void SetActivePageIndex(int V);
  // As the user's tab click: OnChanging (may refuse), then OnChange.
  void SelectTab(int Index);
  TEvent<void(TObject* Sender, bool& AllowChange)> OnChanging;
  TNotifyEvent OnChange;
  static constexpr int32_t TabHeight = 24;

protected:
  friend class TTabSheet;
  void AdjustClientRect(TRect& R) const override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  std::unique_ptr<TControlView> CreateView() override;
  void InsertPage(TTabSheet* P);
  void RemovePage(TTabSheet* P);

private:
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

}  // namespace platform
