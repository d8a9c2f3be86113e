// Synthesised desktop input for automation and tests: each call builds the desktop
// event a user's action would and hands it to the window system's delivery path,
// so capture, double clicks, shortcuts and focus work as for real input. The target
// control's form must be shown. Coordinates are the target's client coordinates.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

namespace platform {

class TControl;
class TForm;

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

// The menu bar and its pop-up menus, reached with the mouse as a user does: a left press
// and release on the centre of the shown item whose caption (without '&' and shortcut)
// is Caption. A menu bar title opens its menu; an item with a sub-menu opens the sub-menu
// once the loop has run the desktop's short delay; any other item is chosen, and its
// handler runs before the call returns. False when no such item is shown.
bool InjectMenuBarClick(TForm* Form, const std::string& Caption);
// Chooses in the innermost open pop-up menu.
bool InjectMenuClick(const std::string& Caption);
// Escape pressed in the innermost open pop-up menu, which closes it; false when none is open.
bool InjectMenuEscape();
// The number of pop-up menus open now (a sub-menu counts with its parent).
int32_t OpenMenuCount();
// What the open pop-up menus show of the item with Caption.
struct TShownMenuItem {
  bool Shown = false;
  bool Enabled = false;
  bool Checked = false;
};
TShownMenuItem ShownMenuItem(const std::string& Caption);

}  // namespace platform
