// Rotation by any angle with antialiasing: the three-shear rotation (with its one-byte
// twin), the nearest-pixel rotation of 1-bit and 8-bit images, and the interpolating
// rotation (bilinear or bicubic). Every routine rotates its bitmap in place; positive
// angles turn the picture counter-clockwise on the screen.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace platform {
class TObject;
}

namespace imaging {

class TIEBitmap;

// Background: blue in the low byte, then green, then red. ie1g goes through IERotate1Bit;
// other formats are turned by their own pixel size (blending applies to ie24RGB and one-byte
// formats only).
void IEShearRotate(TIEBitmap* Bitmap, bool AntiAlias, platform::TObject* Sender, const TIEProgressEvent& OnProgress,
                   uint32_t Background, double Angle);
// ie8g and ie8p only.
void IEShearRotate8(TIEBitmap* Bitmap, bool AntiAlias, uint8_t Background, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress, double Angle);
// ie1g only; BackgroundBit 0 or 1.
void IERotate1Bit(TIEBitmap* Bitmap, int32_t BackgroundBit, const TIEProgressRec& Progress, double Angle);
// ie8g and ie8p only.
void IERotateNearest8(TIEBitmap* Bitmap, uint8_t Background, double Angle);
// ie24RGB; Mode 1 bilinear, 2 bicubic (other modes sample as bilinear).
void IERotateInterpolated(TIEBitmap* Bitmap, TColor Background, uint8_t Mode, platform::TObject* Sender,
                          const TIEProgressEvent& OnProgress, double Angle);
// One byte per pixel.
void IERotateInterpolated8(TIEBitmap* Bitmap, uint8_t Background, uint8_t Mode, double Angle);

// Quarter turns into Target, allocated with width and height exchanged in Source's format
// (an ie8p palette comes along): clockwise (x, y) -> (H - 1 - y, x), counter-clockwise
// (x, y) -> (y, W - 1 - x). The 24 forms take ie24RGB, the 8 forms ie8g and ie8p; False
// (Target untouched) for other formats. A Target that cannot be allocated raises EOutOfMemory
// (ie_work_image.h).
[[nodiscard]] bool IERotate90CW24(TIEBitmap* Source, TIEBitmap* Target);
[[nodiscard]] bool IERotate90CCW24(TIEBitmap* Source, TIEBitmap* Target);
[[nodiscard]] bool IERotate90CW8(TIEBitmap* Source, TIEBitmap* Target);
[[nodiscard]] bool IERotate90CCW8(TIEBitmap* Source, TIEBitmap* Target);

// Source turned by Quarters right angles into Target, counter-clockwise for positive counts
// (one quarter: (x, y) -> (y, W - 1 - x)); Target is allocated in Source's format with its
// palette; a multiple of four makes it a copy. Any pixel format. False when Source is Target
// or empty (Target untouched); a Target (or the copy) that cannot be made raises EOutOfMemory.
[[nodiscard]] bool IETurnRightAngles(TIEBitmap* Source, TIEBitmap* Target, int32_t Quarters);

}  // namespace imaging
