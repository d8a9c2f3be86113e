#include "imaging/core/ie_drawing_routines.h"

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_geometry_ops.h"
#include "imaging/core/ie_proc_geometry.h"
#include "imaging/core/ie_rotate.h"

namespace imaging {

namespace {
// Quarter and half turns through the shear rotation, which reduces them to exact turns
// by the image's own pixel size; positive degrees turn counter-clockwise.
void Turn(TIEBitmap* Bitmap, double Degrees) { IEShearRotate(Bitmap, false, nullptr, nullptr, 0, Degrees); }
}  // namespace

void IEApplyEXIFOrientation(TIEBitmap* Bitmap, int32_t Orientation) {
  switch (Orientation) {
    case 2:
      IEFlipBitmap(Bitmap, 0);
      break;
    case 3:
      IEFlipBitmap(Bitmap, 0);
      IEFlipBitmap(Bitmap, 1);
      break;
    case 4:
      IEFlipBitmap(Bitmap, 1);
      break;
    case 5:
      // Transposed: a clockwise turn then a mirror swaps x and y.
      Turn(Bitmap, -90);
      IEFlipBitmap(Bitmap, 0);
      break;
    case 6:
      Turn(Bitmap, -90);
      break;
    case 7:
      // Transversed: a counter-clockwise turn then a mirror.
      Turn(Bitmap, 90);
      IEFlipBitmap(Bitmap, 0);
      break;
    case 8:
      Turn(Bitmap, 90);
      break;
    default:
      break;
  }
}

}  // namespace imaging
