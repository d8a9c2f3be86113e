// One-channel filters (Gaussian blur, named 3 x 3 convolutions), the soft shadow under an
// object, histogram matching, channel reordering and the exact comparison of two images.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"

namespace platform {
class TObject;
}

namespace imaging {

class TIEBitmap;

// 3 x 3 coefficients row by row (top-left first) and a divisor (0 counts as 1).
struct IENamedFilter {
  int32_t Values[3][3];
  int32_t Divisor;
};
constexpr int32_t IENamedFilterCount = 9;
// "None", "Blur", "Edges", "Emboss", "High Pass 1..3", "Low Pass 1..2".
extern const IENamedFilter IENamedFilters[IENamedFilterCount];
extern const char* const IENamedFilterNames[IENamedFilterCount];

// 201 taps for the offsets -100..100 in 16.16 fixed point, and the half-width 1..100.
struct IEGaussianKernel {
  int32_t Weights[201];
  uint8_t N;
};
IEGaussianKernel IEMakeGaussianKernel(double Radius);
// Blurs a run of Length bytes into Dest; the edge values extend beyond the run.
void IEGaussianBlurRow(const uint8_t* Source, uint8_t* Dest, int32_t Length, const IEGaussianKernel& Kernel);
// ie8g only; inclusive bounds, clamped to the image.
void IEGaussianBlurGray(TIEBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Radius);
// ie8g only; exclusive bounds x2, y2.
void IEFilter3x3Gray(TIEBitmap* Bitmap, const IENamedFilter& Filter, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Same size, pixel format and alpha presence, and the same pixel bytes in every row and
// alpha row (row padding ignored).
bool IEBitmapsEqual(TIEBitmap* a, TIEBitmap* b);

// Blurs the alpha of the object in x1..x2, y1..y2 (inclusive) into a shadow moved by
// (OffsetX, OffsetY) in Colour; Intensity 0..100 sets how dark the shadow is, Radius 0 uses
// the 3 x 3 "Blur" filter. ie1g and ie24RGB images; the bitmap needs room around the
// object, its alpha empty there. Returns the margin the shadow needs around the rectangle.
// Only the blurred rectangle around the object and where it lands are touched (the rest is
// as it was, whatever it holds): Changed receives their bounds, inclusive (empty, Right <
// Left, when nothing changed). Raises EOutOfMemory when the alpha channel or the work image of
// the move cannot be had; the image and its alpha are then as they were.
int32_t IEAddSoftShadow(TIEBitmap* Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRGB& Colour, int32_t Intensity, double Radius,
                        platform::TRect* Changed = nullptr);
// Where IEAddSoftShadow works in an image of Width x Height, inclusive rectangles held to the
// image (empty when Right < Left): the object's rectangle, the blurred rectangle around it and
// where that lands once moved; and the margin it returns.
struct TIESoftShadowArea {
  int32_t Margin = 1;
  platform::TRect Object, Blur, Shadow;
};
TIESoftShadowArea IESoftShadowArea(int32_t Width, int32_t Height, int32_t OffsetX, int32_t OffsetY, int32_t x1,
                                   int32_t y1, int32_t x2, int32_t y2, double Radius);
// Matches the red, green and blue histograms of Target (ie24RGB or ieRGB48) to those of
// Reference (ie24RGB).
void IEMatchHistogram(TIEBitmap* Reference, TIEBitmap* Target);
// One channel (0 blue, 1 green, 2 red) of Target to the reference histogram of N samples.
void IEMatchChannel(TIEBitmap* Target, int32_t Channel, const uint32_t* ReferenceHistogram, int64_t N);
// Order: three characters for the blue, green and red places, each "B", "G", "R" or "0"
// (a zero channel), case-insensitive; ie24RGB and ieRGB48.
void IEReorderChannels(TIEBitmap* Bitmap, const std::string& Order, platform::TObject* Sender,
                       const TIEProgressEvent& OnProgress);

}  // namespace imaging
