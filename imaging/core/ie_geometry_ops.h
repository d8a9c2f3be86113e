// Geometric routines on any TIEBitmap: mirroring and rotation without interpolation. The
// TVoradIrProc operations built on them (Resample, Flip, Rotate, ImageResize, Crop) are
// defined in ie_geometry_ops.cpp.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace platform {
class TObject;
}

namespace imaging {

class TIEBitmap;

// Direction 0 mirrors left and right, 1 turns the image upside down; the alpha channel follows.
void IEFlipBitmap(TIEBitmap* Bitmap, int32_t Direction);
// True for whole multiples of 90 degrees.
bool IEIsRightAngle(double Angle);
// Writes Source turned by Angle degrees (positive: counter-clockwise) into Target, which is
// allocated here; uncovered pixels take Background (0 for ie1g).
void IERotateTo(TIEBitmap* Source, TIEBitmap* Target, TColor Background, platform::TObject* Sender,
                const TIEProgressEvent& OnProgress, double Angle);
// IERotateTo in place.
void IERotateSimple(TIEBitmap* Bitmap, TColor Background, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress, double Angle);

}  // namespace imaging
