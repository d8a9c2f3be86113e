// The check every public writer makes before it writes a byte. A writer reads the rows of the
// picture it is given; a picture without pixels (none, or a size given while it had none: a
// refused allocation, or FreeImage, then SetWidth and SetHeight) has none to read, whichever
// route reached the writer (the I/O component, the format registry's write entry, a direct
// call). Every public writer routine asks IEWriteRefused first.
#pragma once

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// True, with the abort flag of Progress set, when Bitmap has no pixels for a writer to read:
// the writer then returns at once, leaving the stream as it was.
bool IEWriteRefused(TIEBitmap& Bitmap, const TIEProgressRec& Progress);

}  // namespace imaging
