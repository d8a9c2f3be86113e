// Entry points of the core codecs, in the registry's shape (ie_format_registry.h). The
// codecs are built module by module; until a codec exists its entry points fail cleanly
// (the abort flag of the progress record is set, nothing is read or written).
#pragma once

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Forward declarations are enough because the functions below take these types only by reference
// or pointer. A source file that uses their members must include the defining headers itself.
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// The shape shared by the readers: no status is returned, so a caller looks at the abort flag of
// Progress after the call to learn whether it failed.
void ReadJPEGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
// The shape shared by the writers: as for readers but without Preview. Bitmap is a non-const
// reference, so the signature alone does not promise that the picture stays unchanged.
void WriteJPEGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadPNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WritePNGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadTGAStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WriteTGAStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WriteBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// Also declared in ico_codec.h, next to a longer overload that returns the mask separately. The
// argument count selects between them, so both declarations of this form must stay identical.
void ReadICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
// This form has no arguments for image sizes or bit counts; they come from Params. The overload in
// ico_codec.h takes them explicitly.
void WriteICOStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// Cursors have a reader only; no matching writer is declared here.
void ReadCURStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void ReadPXMStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WritePXMStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadWBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
void WriteWBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadPSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WritePSDStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadBMPRAWStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress);
// Bound to a stub in ie_io_codecs.cpp: a call sets the abort flag and leaves Stream, Bitmap and
// Params untouched.
void WriteBMPRAWStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// PostScript and PDF are output formats here, with no reader declared beside their writers.
void WritePSStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void WritePDFStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);

// The additional formats' codecs (ie_formats_services.h) seen through the same shape.
void IEReadTIFFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                     TIEProgressRec& Progress);
void IEWriteTIFFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// The frame count that the GIF reader works with is not passed on, as this shape has no place for
// it. Transparency arrives in Bitmap's alpha channel, so the caller has no mask to free.
void IEReadGIFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
void IEWriteGIFEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void IEReadPCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
void IEWritePCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void IEReadDCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
void IEWriteDCXEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// DICOM is read only: there is no write entry to pair with it.
void IEReadDICOMEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress);
// One read entry stands against two write entries, IEWriteJP2Entry and IEWriteJ2KEntry.
void IEReadJ2000Entry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                      TIEProgressRec& Progress);
// Shares its codec with IEWriteJ2KEntry. The choice between the two lies in which entry is called,
// not in an argument the caller passes.
void IEWriteJP2Entry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void IEWriteJ2KEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// Read only, like DICOM.
void IEReadRAWEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
void IEReadHDPEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress);
// Passes its arguments straight to WriteHDPhotoStream, so failure handling is entirely that
// writer's.
void IEWriteHDPEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
// Copies a reader's transparency mask into Bitmap's alpha channel (a 1-bit mask gives 255
// where set, an 8-bit mask its values) and frees the mask.
void IEAdoptTransparencyMask(TIEBitmap& Bitmap, TIEMask*& Mask);

// Metafiles and the display-control files are not read through a codec: their rows carry
// these markers, which fail cleanly when called directly.
void IEReadNotHereEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                        TIEProgressRec& Progress);
// Has the full writer signature so that it fits where a real writer does. Calling it sets the
// abort flag and writes nothing, so a caller that ignores the flag would take the untouched stream
// for a finished file.
void IEWriteNotHereEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress);

}  // namespace imaging
