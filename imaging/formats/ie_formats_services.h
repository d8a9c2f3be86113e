// What the imaging core calls in the additional image formats: codecs, probes and the LZW
// hooks. GIF, PCX/DCX, JPEG 2000, DICOM, camera RAW and HD Photo live in imaging/codecs/.
// Formats not built yet fail cleanly: their readers and writers set the abort flag of the
// progress record and their probes answer False.
#pragma once

#include <atomic>
#include <cstdint>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// LZW hooks. The TIFF decoder returns the row buffer (nil when the data is invalid or ends
// early, or when a nil source ends the strip); the TIFF encoder ends its code stream on a nil
// row. The coders themselves are TIFFLZWDecompress/TIFFLZWCompress (codecs/tiff/tif_lzw.h) and
// GIFLZWDecompress/GIFLZWCompress (codecs/gif/gif_lzw.h).
using TTIFFLZWDecompressFunc = uint8_t* (*)(const uint8_t* Source, int32_t SourceLength, int32_t RowBytes,
                                            int32_t FillOrder, void*& State);
using TTIFFLZWCompressProc = void (*)(const uint8_t* Data, int32_t Count, platform::TStream& Target, void*& State);
using TGIFLZWDecompressProc = void (*)(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                                       uint8_t* Buffer);
using TGIFLZWCompressProc = void (*)(platform::TStream& Stream, int32_t Height, int32_t Width, bool Interlaced,
                                     const uint8_t* Buffer, int32_t BitsPerPixel);

// The process-wide hooks, nil until the I/O module's start-up installs the coders.
extern TTIFFLZWDecompressFunc DefTIFFLZWDecompress;
extern TTIFFLZWCompressProc DefTIFFLZWCompress;
extern TGIFLZWDecompressProc DefGIFLZWDecompress;
extern TGIFLZWCompressProc DefGIFLZWCompress;

// Codecs.
// Reads frame Params.GIFImageIndex and returns the number of frames in FrameCount. Preview
// reads the parameters only. TranspMask (created when nil) receives the transparent pixels as
// 0 in an 8-bit mask, and is nil on return when the frame has none or NoMask is set.
void ReadGIFStream(platform::TStream& Stream, TIEBitmap& Bitmap, int32_t& FrameCount, TIOParamsVals& Params,
                   TIEProgressRec& Progress, bool Preview, TIEMask*& TranspMask, bool NoMask);
void WriteGIFStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadDCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress);
void WriteDCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadPCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress, int64_t DataLength);
void WritePCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress);
void ReadDICOMStream(platform::TStream& Stream, TIOParamsVals& Params, TIEBitmap& Bitmap, bool Preview,
                     TIEProgressRec& Progress);
void ReadJPEG2000Stream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                        bool Preview);
// FileKind 0 JP2, 1 code stream.
void WriteJPEG2000Stream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                         TIEProgressRec& Progress, int32_t FileKind);
void ReadRAWStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                   bool Preview);
void ReadHDPhotoStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                       TIEProgressRec& Progress, bool Preview);
void WriteHDPhotoStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                        TIEProgressRec& Progress);

// Whether the platform imaging component can be created: asked once, then answered from a
// cache (codecs/hdphoto/).
bool IEWICAvailable();

// Probes; each leaves the stream position where it found it.
bool IsDICOM(platform::TStream& Stream);
bool IsJP2(platform::TStream& Stream);
bool IsJ2K(platform::TStream& Stream);
bool IsDCX(platform::TStream& Stream);
bool IsRAW(platform::TStream& Stream);

}  // namespace imaging
