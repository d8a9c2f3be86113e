// The frame every public writer writes in, and the checks it makes before a byte is written.
//
// A writer reads the rows of the picture it is given; a picture without pixels (none, or a size
// given while it had none: a refused allocation, or FreeImage, then SetWidth and SetHeight) has
// none to read, whichever route reached the writer (the I/O component, the format registry's
// write entry, a direct call).
//
// Many writers patch what they wrote once the rest is known (a header's lengths and offsets, an
// icon directory, a TIFF header's directory offset, a page count): they seek back. A stream that
// cannot seek (a pipe, standard output, a FIFO opened by name) has no position to go back to, so
// no writer is given one: the frame writes a whole file into memory and hands the caller's stream
// the finished file in one piece.
#pragma once

#include <functional>
#include <memory>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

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
// What a writer does inside the frame: writes to Stream, reporting failure through the abort
// flag of Progress (which always has one there).
using TIEWriteBody = std::function<void(platform::TStream& Stream, TIEProgressRec& Progress)>;

// Runs Write, the writing of a whole file, the way every public writer runs it:
// - a Bitmap without pixels is refused (IEWriteRefused), Write does not run (nil: no picture to
//   check);
// - on a stream that can seek, Write writes there itself;
// - on a stream that cannot, Write writes into memory, and the caller's stream gets the finished
//   file only when Write has returned without the abort flag: a refused or failed write leaves
//   such a stream as it was (a short write to it sets the flag). An exception from Write goes on
//   to the caller, nothing written.
// Write gets a progress record with an abort flag: Progress itself, or a copy with a flag of the
// frame's own when Progress has none. Returns false when the abort flag was set.
bool IEWriteFrame(platform::TStream& Stream, TIEBitmap* Bitmap, TIEProgressRec& Progress, const TIEWriteBody& Write);

// The check of a routine that writes one part of a file at places it records (a page added to an
// open document, a TIFF page's image data): its positions are the stream's own, which a stream
// that cannot seek does not have. True, with the abort flag set and nothing written, for such a
// stream or for a Bitmap without pixels.
bool IEWritePartRefused(platform::TStream& Stream, TIEBitmap& Bitmap, const TIEProgressRec& Progress);

}  // namespace imaging
