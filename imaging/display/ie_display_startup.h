// Start-up and shut-down steps of the display, editing and dialog modules; the values they
// set for the lower layers are declared in core/services/ie_display_values.h.
#pragma once

#include <cstdint>

// The preset images' steps (IEPresetImUnitInit/Final), the vocabulary's fill
// (IEFillLanguageTables) and the graphics library loader's steps (IEGDIPlusUnitInit/Final)
// live with their modules.
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/canvas/ie_gdiplus.h"
#include "imaging/display/ie_preset_images.h"
#include "imaging/display/ie_words.h"

namespace imaging {

// Vector objects: the user object class registry, the clipboard format and the memo
// shortcuts (ie_vect_user_objects.cpp).
void IEVectUnitInit();
void IEVectUnitFinal();
void VoradIrViewUnitInit();
void VoradIrViewUnitFinal();
// The memo editor's step: registers its clipboard format (text/ie_text_clipboard.cpp).
void IETextCUnitInit();
void IETextCUnitFinal();

}  // namespace imaging
