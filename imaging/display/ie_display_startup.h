// Start-up and shut-down steps of the display, editing and dialog modules, and the
// process-wide values of the display module that the imaging core reads.
#pragma once

#include <cstdint>

// The preset images' steps (IEPresetImUnitInit/Final), the vocabulary's fill
// (IEFillLanguageTables) and the graphics library loader's steps (IEGDIPlusUnitInit/Final)
// live with their modules.
#include "imaging/display/canvas/ie_gdiplus.h"
#include "imaging/display/ie_preset_images.h"
#include "imaging/display/ie_words.h"

namespace imaging {

// Resolution given to images whose file has none: 0 until VoradIrViewUnitInit sets 300.
extern int32_t DefaultDpiX;
extern int32_t DefaultDpiY;
// The screen's logical resolution, read by VoradIrViewUnitInit (0 before).
extern int32_t ScreenDpiX;
extern int32_t ScreenDpiY;
extern int32_t ScreenBitDepth;

// Vector objects: not built yet; the step is a named no-op in its place.
void IEVectUnitInit();
void IEVectUnitFinal();
void VoradIrViewUnitInit();
void VoradIrViewUnitFinal();
// Text editor control: not built yet.
void IETextCUnitInit();
void IETextCUnitFinal();

}  // namespace imaging
