// The check every public writer makes before it writes a byte. A writer reads the rows of the
// picture it is given; a picture without pixels (none, or a size given while it had none: a
// refused allocation, or FreeImage, then SetWidth and SetHeight) has none to read, whichever
// route reached the writer (the I/O component, the format registry's write entry, a direct
// call). Every public writer routine asks IEWriteRefused first.
#pragma once

#include <memory>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

// True, with the abort flag of Progress set, when Bitmap has no pixels for a writer to read:
// the writer then returns at once, leaving the stream as it was.
bool IEWriteRefused(TIEBitmap& Bitmap, const TIEProgressRec& Progress);

// The copy a writer writes from when it needs Bitmap in another format (IEConvertedCopy: Bitmap,
// the caller's, is never changed). Nil, with the abort flag of Progress set, when the copy cannot
// be made: the writer then returns, having written nothing, rather than write the rows of the
// unconverted picture or of none.
[[nodiscard]] std::unique_ptr<TIEBitmap> IEWriterCopy(TIEBitmap& Bitmap, TIEPixelFormat Format,
                                                      const TIEProgressRec& Progress);

}  // namespace imaging
