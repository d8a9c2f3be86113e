// Controls over a range of values: track bar, progress bar and up-down.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/controls.h"

namespace platform {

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
  // The thumb's extent across the channel, in pixels (at least 1).
  int32_t ThumbLength() const { return FThumbLength; }
  void SetThumbLength(int32_t V);

protected:
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void DefaultWndProc(TMessage& Message) override;
  std::unique_ptr<TControlView> CreateView() override;

private:
  int32_t FMin = 0, FMax = 10, FPosition = 0;
  int32_t FThumbLength = 20;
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

}  // namespace platform
