/*
 * Adapts codecs with their own signatures to the registry's two shapes, one for reading and one
 * for writing. Each adapter reorders the arguments and fills in values the registry shape cannot
 * carry. The TIFF and GIF readers also hand back a transparency mask, which
 * IEAdoptTransparencyMask turns into alpha values and frees. Names without a codec get a stub that
 * only raises the abort flag.
 */
#include "imaging/codecs/ie_io_codecs.h"

#include <algorithm>
#include <memory>

#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {
void NotBuiltRead(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec& Progress) {
  Progress.Abort();
}
void NotBuiltWrite(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress) { Progress.Abort(); }
}  // namespace

// Codecs not built yet: each is replaced by its module.
#define IE_READ_NOT_BUILT(Name)                                                                       \
  void Name(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, bool Preview, TIEProgressRec& R) { \
    NotBuiltRead(S, B, P, Preview, R);                                                              \
  }
// The generated signature must match the header's declaration exactly: a differing parameter would
// define a new overload and leave the declared function unresolved at link time.
#define IE_WRITE_NOT_BUILT(Name) \
  void Name(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P, TIEProgressRec& R) { NotBuiltWrite(S, B, P, R); }

// A module that brings its own definition of one of these names must replace the line here, since
// two definitions of the same function do not link.
IE_WRITE_NOT_BUILT(WriteBMPRAWStream)
IE_READ_NOT_BUILT(IEReadNotHereEntry)
IE_WRITE_NOT_BUILT(IEWriteNotHereEntry)

void IEAdoptTransparencyMask(TIEBitmap& Bitmap, TIEMask*& Mask) {
  // A null mask means the reader reported no transparency, so the alpha channel is not even
  // requested.
  if (!Mask) return;
  // Ownership is taken before the early returns below, so the mask is freed on every path.
  // Clearing the caller's pointer keeps it from being used or freed again.
  std::unique_ptr<TIEMask> owned(Mask);
  Mask = nullptr;
  // Only the overlap is copied: a 100x80 bitmap with a 90x100 mask gives w = 90 and h = 80, and
  // alpha pixels outside that area keep their values.
  const int32_t w = std::min(Bitmap.Width(), owned->Width());
  const int32_t h = std::min(Bitmap.Height(), owned->Height());
  if (w <= 0 || h <= 0) return;
  TIEBitmap* alpha = Bitmap.GetAlphaChannel();
  if (!alpha) return;
  const bool oneBit = owned->BitsPerPixel() == 1;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are written as one byte per pixel, so the alpha channel must be an 8-bit bitmap.
    auto* row = static_cast<uint8_t*>(alpha->ScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      int32_t v = owned->GetPixel(x, y);
      // Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255, not
      // 44. In a 1-bit mask, 1 becomes 255.
      row[x] = oneBit ? (v != 0 ? 255 : 0) : static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

void IEReadTIFFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                     TIEProgressRec& Progress) {
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  // Preview is passed twice, so the two settings it feeds cannot differ through this entry.
  ReadTIFFStream(&Bitmap, Stream, pages, Preview, mask, Progress, Params, Preview, false, false);
  // Runs without looking at the abort flag, so a mask left by an aborted read is still freed.
  IEAdoptTransparencyMask(Bitmap, mask);
}
void IEWriteTIFFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WriteTIFFStream(Stream, false, &Bitmap, Params, Progress);
}
void IEReadGIFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  int32_t frames = 0;
  TIEMask* mask = nullptr;
  ReadGIFStream(Stream, Bitmap, frames, Params, Progress, Preview, mask, Preview);
  IEAdoptTransparencyMask(Bitmap, mask);
}
void IEWriteGIFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WriteGIFStream(Stream, Bitmap, Params, Progress);
}
void IEReadPCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  // The registry shape has no value for the last argument, so the largest 64-bit integer is
  // passed.
  ReadPCXStream(Stream, Bitmap, Params, Preview, Progress, INT64_MAX);
}
void IEWritePCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WritePCXStream(Stream, Bitmap, Params, Progress);
}
void IEReadDCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  ReadDCXStream(Stream, Bitmap, Params, Preview, Progress);
}
void IEWriteDCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WriteDCXStream(Stream, Bitmap, Params, Progress);
}
void IEReadDICOMEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress) {
  ReadDICOMStream(Stream, Params, Bitmap, Preview, Progress);
}
void IEReadJ2000Entry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress) {
  ReadJPEG2000Stream(Stream, Bitmap, Params, Progress, Preview);
}
void IEWriteJP2Entry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  // Differs from IEWriteJ2KEntry only in the final argument, 0 here and 1 there.
  WriteJPEG2000Stream(Stream, Bitmap, Params, Progress, 0);
}
void IEWriteJ2KEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WriteJPEG2000Stream(Stream, Bitmap, Params, Progress, 1);
}
void IEReadRAWEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  ReadRAWStream(Stream, Bitmap, Params, Progress, Preview);
}
void IEReadHDPEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  ReadHDPhotoStream(Stream, Bitmap, Params, Progress, Preview);
}
void IEWriteHDPEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  WriteHDPhotoStream(Stream, Bitmap, Params, Progress);
}

}  // namespace imaging
