// The JPEG reader and writer over libjpeg: error, source and destination managers over
// streams, colour-space mapping and the marker list. Library errors surface as
// EIEJpegException; the registry entries (ReadJPEGStream/WriteJPEGStream of
// ie_io_codecs.h) turn them into the abort flag.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

class EIEJpegException : public platform::Exception {
public:
  using platform::Exception::Exception;
  const char* ClassName() const override { return "EIEJpegException"; }
};

// Returns the number of rows decoded. RowLimit -1 decodes every row. Tables (may be nil)
// holds JPEG tables stored apart from the image and is read first. LoadICC assembles the
// embedded profile; ApplyICC drops the profile markers once colour management applied it to
// the rows; InvertCMYK inverts CMYK samples before their conversion; KeepYCbCr leaves the
// samples of a YCbCr file unconverted.
int32_t ReadJPEGStreamEx(platform::TStream& Stream, platform::TStream* Tables, TIEBitmap& Bitmap,
                         bool NativePixelFormat, int32_t RowLimit, bool LoadICC, bool ApplyICC, bool InvertCMYK,
                         bool ReadMetadata, bool KeepYCbCr, bool HeaderOnly, TIEProgressRec& Progress,
                         TIOParamsVals& Params);
// The I/O component's choice: no tables, the profile loaded and applied, CMYK as stored.
int32_t ReadJPEGStreamEx(platform::TStream& Stream, TIEBitmap& Bitmap, bool NativePixelFormat, int32_t RowLimit,
                         bool ReadMetadata, bool HeaderOnly, TIEProgressRec& Progress, TIOParamsVals& Params);
// Throws EIEJpegException on library errors.
void WriteJPEGStreamEx(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                       TIEProgressRec& Progress);

// Search True: absolute position of 0xFF,0xD8,0xFF within 150 bytes of the current
// position, or -1. Search False: 0 when they are at the current position, else -1. The
// position is restored.
int64_t IEJpegFindSOI(platform::TStream& Stream, bool Search);
class TIEMarkerList;
class TIEICC;
// Bytes from the position to just past the end-of-image marker (or to the end of the
// stream); the position is restored.
int64_t IEJpegStreamLength(platform::TStream& Stream);
// Assembles the "ICC_PROFILE" APP2 chunks in front of the frame into the input profile; the
// position is restored. False when there is no complete profile.
bool IEJpegLoadICCFromMarkers(platform::TStream& Stream, TIOParamsVals& Params);
// Assembles the "ICC_PROFILE" APP2 chunks of the marker list into Profile. Chunks are
// checked: a payload shorter than its 14-byte header, a sequence number of 0 or above the
// count, counts that disagree, a repeated or a missing chunk give no profile (False).
bool IEJpegICCFromMarkers(const TIEMarkerList& Markers, TIEICC& Profile);
// The text of a library message code; the notice, version and trace texts give "Corrupted".
std::string IEJpegMessageText(int32_t Code);

}  // namespace imaging
