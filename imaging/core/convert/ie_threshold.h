// Reduction of any image to black and white by a threshold on the gray value, with the
// image statistics it needs (mean colour, gray histogram).
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// Writes an ie1g Target (already allocated at Source's size): a pixel is white when its
// gray is at least Threshold. Threshold -1 takes the gray of the mean colour, -2 the
// maximum-entropy threshold. An ie1g Source is copied. True when every row was written; False
// when Target does not fit Source, either has no pixels, the copy of an ie1g Source cannot be
// made (Target as it was) or a progress handler changed an image (the rows stop there).
[[nodiscard]] bool IEThresholdTo1Bit(TIEBitmap& Source, TIEBitmap& Target, int32_t Threshold, const TIEProgressRec& Progress);
// Mean of the 8-bit red, green and blue: per-row means (integer) averaged over the rows.
void IEAverageColor(TIEBitmap& Bitmap, int32_t& R, int32_t& G, int32_t& B);
// counts[gray] over every pixel; an ie1g pixel counts in bin 1 when set, 0 when clear.
void IEGrayHistogram(TIEBitmap& Bitmap, int32_t* Counts);
// The 8-bit colours of row y of any format (palette looked up, 16-bit by the high byte,
// floats truncated, CMYK and CIELab converted; ie1g as black or white).
void IEGetRowRGB(TIEBitmap& Bitmap, int32_t y, TRGB* Out);

}  // namespace imaging
