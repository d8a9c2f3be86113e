// Area-weighted resampling of grey and RGB images with 8 or 16 bits per sample: every
// target pixel averages the source area it covers, read through bilinear or bicubic
// interpolation in the directions in which the image is enlarged.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// ie8g and ie24RGB; Mode 1 bicubic, any other value bilinear. Target already allocated in
// the source's pixel format. Other formats are left alone.
void IEResampleInterpolated8(TIEBitmap* Source, TIEBitmap* Target, int32_t Mode, platform::TObject* Sender,
                             const TIEProgressEvent& OnProgress);
// ie16g and ieRGB48.
void IEResampleInterpolated16(TIEBitmap* Source, TIEBitmap* Target, int32_t Mode, platform::TObject* Sender,
                              const TIEProgressEvent& OnProgress);
// Cubic convolution (a = -1) of p(-1), p(0), p(1), p(2) at t, clamped to Low .. High.
double IEBicubicSample(double pm1, double p0, double p1, double p2, double t, double Low, double High);

}  // namespace imaging
