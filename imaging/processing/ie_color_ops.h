// Colour routines of the processing unit: gray conversion of a rectangle, colour reduction,
// reduction to black and white, rectangle fills, two-colour detection for the writers,
// the nearest palette entry, the HSL colour model and bit inversion.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// Gray of an ie24RGB rectangle (exclusive bounds, clipped to the image).
void IEGrayRect(TIEBitmap* Bitmap, int32_t x1, int32_t y1, platform::TObject* Sender,
                const TIEProgressEvent& OnProgress, int32_t y2, int32_t x2);
// Reduces an ie24RGB image in place to NColors colours; Palette (room for NColors) receives
// them when given.
void IEReduceColors(TIEBitmap* Bitmap, int32_t NColors, TRGB* Palette, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress);
// ie24RGB to ie1g in place by the 8 x 8 ordered dither.
void IEConvertTo1BitOrdered(TIEBitmap* Bitmap, const TIEProgressRec& Progress);
// ie24RGB to ie1g in place by IEThresholdTo1Bit (-1 mean, -2 maximum entropy).
void IEConvertTo1BitThreshold(TIEBitmap* Bitmap, int32_t Threshold, const TIEProgressRec& Progress);
// Fills the rectangle x1 .. x2-1, y1 .. y2-1 (clipped) with Colour.
void IEFillRectRGB(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRGB& Colour,
                   platform::TObject* Sender, const TIEProgressEvent& OnProgress);
// An ie1g image of an image of exactly two colours (bit 0 the darker one, returned in First),
// or nullptr.
std::unique_ptr<TIEBitmap> IEConvertTwoColorsTo1Bit(TIEBitmap* Bitmap, TRGB& First, TRGB& Second);
// Index of the entry at the smallest sum of channel differences (first of equals; 0 when empty).
int32_t IENearestPaletteIndex(const TRGB* Palette, int32_t Count, const TRGB& Colour);
void IERGB2HSL(const TRGB& Colour, double& H, double& S, double& L);
TRGB IEHSL2RGB(double H, double S, double L);
double IEHueToRGB(double h, double m2, double m1);
void IEInvertBuffer(uint8_t* Buffer, int32_t Length);
// Complements every row of the image (ie1g: black and white swap).
void IEInvertBitmapBits(TIEBitmap* Bitmap);

}  // namespace imaging
