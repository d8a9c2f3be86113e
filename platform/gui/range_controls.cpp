/*
 * Keeps integer positions inside a range and turns keys and clicks into changes of them. Track bar
 * input ends in SetPosition, which clamps, stores, calls Changed and then runs OnChange; two
 * inverse functions convert between values and channel pixels for dragging. The progress bar
 * clamps in a similar way but raises no event. The up-down also writes its position as text into
 * an associated control, held by a plain pointer that Notification clears when that control is
 * freed.
 */
#include "platform/gui/range_controls.h"

#include <algorithm>

#include "platform/gui/input.h"

namespace platform {

PLATFORM_CLASS_INFO(TTrackBar, TWinControl, {
  b.Property("Min", &TTrackBar::Min, &TTrackBar::SetMin);
  b.Property("Max", &TTrackBar::Max, &TTrackBar::SetMax);
  b.Property("Position", &TTrackBar::Position, &TTrackBar::SetPosition);
  b.Field("LineSize", &TTrackBar::LineSize);
  b.Field("PageSize", &TTrackBar::PageSize);
  b.Field("Frequency", &TTrackBar::Frequency);
  b.Property("ThumbLength", &TTrackBar::ThumbLength, &TTrackBar::SetThumbLength);
})
PLATFORM_CLASS_INFO(TProgressBar, TWinControl, {
  b.Property("Max", &TProgressBar::Max, &TProgressBar::SetMax);
  b.Property("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
})
PLATFORM_CLASS_INFO(TUpDown, TWinControl, {})

// ---------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 150, 45);
  TabStop = true;
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TTrackBar::SetPosition(int32_t V) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  V = std::clamp(V, FMin, std::max(FMin, FMax));
  // An unchanged value ends here, so OnChange runs only for real changes, and a handler that sets
  // the same position again does not loop.
  if (V == FPosition) return;
  FPosition = V;
  Changed();
  OnChange(this);
}

void TTrackBar::SetMin(int32_t V) { SetRange(V, FMax); }

void TTrackBar::SetThumbLength(int32_t V) {
  V = std::max(V, 1);
  if (V == FThumbLength) return;
  FThumbLength = V;
  Invalidate();
}
void TTrackBar::SetMax(int32_t V) { SetRange(FMin, V); }

void TTrackBar::SetRange(int32_t AMin, int32_t AMax) {
  FMin = AMin;
  // A maximum below the minimum is raised to it: SetMin(20) on 0..10 gives 20..20.
  FMax = std::max(AMin, AMax);
  Changed();
  // Clamps the old position to the new range. At position 8, SetMax(5) moves it to 5 and runs
  // OnChange; a position that still fits runs nothing.
  SetPosition(FPosition);
}

namespace {
constexpr int32_t TrackMargin = 13;  // channel ends, where the thumb's centre stops
}

int32_t TTrackBar::ValueToPixel(int32_t V) const {
  const int32_t len = (Orientation == TTrackBarOrientation::trHorizontal ? ClientWidth() : ClientHeight()) - 2 * TrackMargin;
  if (FMax == FMin || len <= 0) return TrackMargin;
  // At a client width of 150 the channel is 150 - 26 = 124 long, so value 5 of 0..10 lies at 13 +
  // 62 = 75.
  return TrackMargin + static_cast<int32_t>(int64_t(V - FMin) * len / (FMax - FMin));
}

int32_t TTrackBar::PixelToValue(int32_t P) const {
  const int32_t len = (Orientation == TTrackBarOrientation::trHorizontal ? ClientWidth() : ClientHeight()) - 2 * TrackMargin;
  if (FMax == FMin || len <= 0) return FMin;
  // Pixels beyond the channel count as its ends. With a length of 124 and 0..10, pixel 80 gives
  // rel 67 and (1340 + 124) / 248 = 5, pixel 82 gives rel 69 and 1504 / 248 = 6.
  const int64_t rel = std::clamp<int64_t>(P - TrackMargin, 0, len);
  // Nearest value: half a step rounds up.
  return FMin + static_cast<int32_t>((rel * (FMax - FMin) * 2 + len) / (2 * int64_t(len)));
}

void TTrackBar::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  switch (Key) {
    case VK_RIGHT: case VK_DOWN: SetPosition(FPosition + LineSize); break;
    case VK_LEFT: case VK_UP: SetPosition(FPosition - LineSize); break;
    case VK_NEXT: SetPosition(FPosition + PageSize); break;
    case VK_PRIOR: SetPosition(FPosition - PageSize); break;
    case VK_HOME: SetPosition(FMin); break;
    case VK_END: SetPosition(FMax); break;
    default: return;
  }
  // Zero marks the key as used; other keys returned above and keep their value.
  Key = 0;
}

void TTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  const int32_t p = Orientation == TTrackBarOrientation::trHorizontal ? X : Y;
  const int32_t thumb = ValueToPixel(FPosition);
  // Within 5 pixels of the thumb's centre a press starts a drag; farther away it pages and starts
  // none.
  if (std::abs(p - thumb) <= 5) {
    FDragging = true;
  } else {
    // A click on the channel moves by a page towards the click.
    SetPosition(FPosition + (p < thumb ? -PageSize : PageSize));
  }
}

void TTrackBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseMove(Shift, X, Y);
  if (FDragging) SetPosition(PixelToValue(Orientation == TTrackBarOrientation::trHorizontal ? X : Y));
}

void TTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (FDragging && Button == TMouseButton::mbLeft) {
    // The release point sets the final position, and the drag is over before the inherited MouseUp
    // runs.
    SetPosition(PixelToValue(Orientation == TTrackBarOrientation::trHorizontal ? X : Y));
    FDragging = false;
  }
  TWinControl::MouseUp(Button, Shift, X, Y);
}

void TTrackBar::DefaultWndProc(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Asks for the arrow keys, which a dialog would otherwise use to move the focus.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TWinControl::DefaultWndProc(Message);
}

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { UpdateBoundsRaw(0, 0, 150, 16); }

void TProgressBar::SetMin(int32_t V) {
  FMin = V;
  FPosition = std::max(FPosition, FMin);
  Changed();
}
void TProgressBar::SetMax(int32_t V) {
  FMax = V;
  // A position above the new maximum comes down with it: 80 becomes 50 after SetMax(50). The inner
  // max stops it from falling below FMin.
  FPosition = std::min(FPosition, std::max(FMin, FMax));
  Changed();
}
void TProgressBar::SetPosition(int32_t V) {
  V = std::clamp(V, FMin, std::max(FMin, FMax));
  if (V == FPosition) return;
  FPosition = V;
  Changed();
}

// ---------------------------------------------------------------------------
// TUpDown

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
  UpdateBoundsRaw(0, 0, 17, 25);
  ControlStyle.Exclude(TControlStyleItem::csClickEvents);
}

void TUpDown::SetPosition(int32_t V) {
  // The bounds are sorted first, so a Min above Max still gives a valid clamp.
  V = std::clamp(V, std::min(Min, Max), std::max(Min, Max));
  FPosition = V;
  // Written even if the position is unchanged, which replaces whatever text the associate held.
  if (FAssociate) FAssociate->SetText(std::to_string(FPosition));
  Invalidate();
}

void TUpDown::SetAssociate(TWinControl* V) {
  // The old associate is released before the new one is stored; null just detaches.
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
  FAssociate = V;
  if (FAssociate) {
    FAssociate->FreeNotification(this);
    FAssociate->SetText(std::to_string(FPosition));
  }
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::Step(TUDBtnType Button) {
  int32_t p = FPosition + (Button == TUDBtnType::btNext ? Increment : -Increment);
  // With 0..100 and a step of 1, next from 100 gives 0 and previous from 0 gives 100. Without
  // Wrap, SetPosition stops at the end, and OnClick still runs.
  if (Wrap) {
    if (p > Max) p = Min;
    if (p < Min) p = Max;
  }
  SetPosition(p);
  OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TWinControl::MouseDown(Button, Shift, X, Y);
  // The upper half steps up: at a height of 25, Y 0 to 11 is next and 12 onwards previous.
  if (Button == TMouseButton::mbLeft) Step(Y < ClientHeight() / 2 ? TUDBtnType::btNext : TUDBtnType::btPrev);
}

}  // namespace platform
