// Synthesised desktop input for automation and tests: each call builds the desktop
// event a user's action would and hands it to the window system's delivery path,
// so capture, double clicks, shortcuts and focus work as for real input. The target
// control's form must be shown. Coordinates are the target's client coordinates.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform {

class TControl;

void InjectMouseDown(TControl* Target, TMouseButton Button, int32_t X, int32_t Y, TShiftState Modifiers = {});
void InjectMouseUp(TControl* Target, TMouseButton Button, int32_t X, int32_t Y, TShiftState Modifiers = {});
// Held buttons are taken from Modifiers (ssLeft, ssRight, ssMiddle).
void InjectMouseMove(TControl* Target, int32_t X, int32_t Y, TShiftState Modifiers = {});
void InjectClick(TControl* Target, int32_t X, int32_t Y, TShiftState Modifiers = {});
// Press, release, then the double-click press and release.
void InjectDoubleClick(TControl* Target, int32_t X, int32_t Y);
// Delta in wheel units: 120 per notch, positive away from the user.
void InjectWheel(TControl* Target, int32_t Delta, int32_t X, int32_t Y, TShiftState Modifiers = {});
// A key press and release to the form of Target (its focused control hears it).
// Ch is the character the key types, 0 for none.
void InjectKey(TControl* Target, uint16_t VirtualKey, TShiftState Modifiers = {}, char Ch = 0);

}  // namespace platform
