// Development of loaded sensor values into an RGB picture: black level and white balance,
// interpolation of the colours a filter position lacks, conversion to RGB with a luminance
// channel and its histogram, and the write through a gamma table normalised by the
// histogram's white point into an 8-bit or 16-bit bitmap, with the straightening of
// diagonal sensor layouts. ReadRAWStream runs the stages in this order on one state; Width
// and Height are the size of Image by then.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

class TIEBitmap;

// Black subtraction and multipliers: automatic or camera white balance, the red and blue
// scales, every non-zero value scaled and clamped to the white level. Half-size pictures
// lose their filter pattern here, as every position then holds all its colours.
void RAWScaleColors(TIERAWState& S);
// The multipliers alone, as RAWScaleColors chooses them (RgbMax already lowered by Black).
void RAWChooseMultipliers(TIERAWState& S);

// Bilinear interpolation from the eight neighbours of every inner pixel; sets Trim to 1
// (the border keeps only its own colour), or to 0 without a filter pattern.
void RAWInterpolate(TIERAWState& S);

// Channels 0..2 become red, green and blue, channel 3 the luminance; Histogram counts the
// luminance in steps of 8. Only pixels inside the Trim border are converted.
void RAWConvertToRGB(TIERAWState& S);

// The luminance at which the brightest 1 % (0.5 % for FUJIFILM) of the pixels begins, as
// the value 2 x luminance; at least 1.
int32_t RAWWhitePoint(const TIERAWState& S);
// Factor of each luminance: the gamma curve over the white point, scaled to 8 or 16 bits.
std::vector<double> RAWGammaTable(const TIERAWState& S, int32_t White, bool Wide);

// Writes the converted pixels inside the Trim border through the table into Bitmap,
// "ie24RGB" or (Wide) "ieRGB48", each pixel XMag times and each row YMag times. False (the
// abort flag set) when the picture is empty or the bitmap cannot be allocated.
bool RAWWriteBitmap(TIERAWState& S, const std::vector<double>& Table, bool Wide, TIEBitmap& Bitmap);

// Turns a picture whose sensor rows ran along its diagonals upright (FujiRotate).
void RAWStraightenDiagonal(TIEBitmap& Bitmap);

}  // namespace imaging
