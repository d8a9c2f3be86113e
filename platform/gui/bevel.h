// Private: the three-dimensional edges of panels and buttons, drawn on a surface.
#pragma once

#include "platform/gui/panels.h"
#include "platform/gui/window_surface.h"
#include "platform/graphics/colors.h"

namespace platform {

// Draws Width rings of a raised, lowered or spaced edge inside R and shrinks R past them.
void Bevel(TWindowSurface& S, TRect& R, TBevelCut Cut, int32_t Width);

}  // namespace platform
