// Process-wide defaults of the imaging library that its "iedefs" start-up step sets.
#pragma once

#include <cstdint>

namespace imaging {

// Percentages of red, green and blue in a gray value (21, 71, 8 after start-up). Read at
// the time of use by every gray computation, so a caller may change them.
extern int32_t IEGrayWeightR;
extern int32_t IEGrayWeightG;
extern int32_t IEGrayWeightB;

// Background style of the imaging dialogs: 0 plain, 1 and 2 paint a background image.
extern int32_t IEDialogsBackgroundStyle;

void IEDefsUnitInit();
void IEDefsUnitFinal();

}  // namespace imaging
