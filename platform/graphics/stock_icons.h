// The platform's stock icons (application, error, question, warning, information). The desktop
// here has no icon resources, so each is drawn from a few shapes, scaled to the size asked for.
#pragma once

#include <cstdint>

#include "platform/graphics/canvas.h"
#include "platform/graphics/gdi_types.h"

namespace platform {

constexpr int32_t IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515,
                  IDI_ASTERISK = 32516, IDI_WINLOGO = 32517;
constexpr int32_t IDI_ERROR = IDI_HAND, IDI_WARNING = IDI_EXCLAMATION, IDI_INFORMATION = IDI_ASTERISK;

// Draws the stock icon Id into R (right and bottom edges excluded) on Canvas; the pixels it
// leaves, as an icon's transparent ones, keep what was there. False, and nothing drawn, for an
// id that names no stock icon or an empty R. The canvas's pen and brush are changed.
bool DrawStockIcon(TCanvas& Canvas, int32_t Id, const TRect& R);

}  // namespace platform
