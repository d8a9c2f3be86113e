// Panels, splitters and the status bar: the frames a form is built from.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"
#include "platform/gui/std_controls.h"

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

}  // namespace platform
