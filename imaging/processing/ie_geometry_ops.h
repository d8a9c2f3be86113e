// Rotation of any TIEBitmap without interpolation (mirroring is in ie_proc_geometry.h).
// TVoradIrProc::Rotate is defined in ie_geometry_ops.cpp.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace platform {
class TObject;
}

namespace imaging {

class TIEBitmap;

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
