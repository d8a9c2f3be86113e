// A small JPEG decoder interface for readers that meet JPEG data inside other files (TIFF
// strips, DICOM, camera RAW): each routine is one libjpeg call made safe. Library errors
// raise EIEJpegException after the call has returned to this module's frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

struct TIEJpegDecompressor;

// A refill routine of the caller: hands the next bytes over with IEJpegSetSourceBuffer and
// returns True; False (or no bytes) ends the data, which then reads as an end-of-image marker.
using TIEJpegFillInputBuffer = bool (*)(TIEJpegDecompressor* D, void* UserData);

TIEJpegDecompressor* IEJpegNewDecompress();
void IEJpegFreeDecompress(TIEJpegDecompressor* D);
// Installs a fresh error manager (no abort flag).
void IEJpegNewErrorManager(TIEJpegDecompressor* D);
void IEJpegFreeErrorManager(TIEJpegDecompressor* D);
void IEJpegCreateDecompress(TIEJpegDecompressor* D);
void IEJpegDestroyDecompress(TIEJpegDecompressor* D);
// Reads from the stream's position.
void IEJpegStreamSource(TIEJpegDecompressor* D, platform::TStream& Stream);
void IEJpegSetFillInputBuffer(TIEJpegDecompressor* D, TIEJpegFillInputBuffer Fill, void* UserData);
void IEJpegSetSourceBuffer(TIEJpegDecompressor* D, const uint8_t* Data, size_t Count);
// libjpeg's result: 1 header read, 2 tables only.
int32_t IEJpegReadHeader(TIEJpegDecompressor* D, bool RequireImage);
// The output size from the header alone (libjpeg's jpeg_calc_output_dimensions), so that a
// caller can check the size before starting the decoder sizes its buffers for it.
void IEJpegCalcOutputDimensions(TIEJpegDecompressor* D);
void IEJpegStartDecompress(TIEJpegDecompressor* D);
int32_t IEJpegGetOutputWidth(const TIEJpegDecompressor* D);
int32_t IEJpegGetOutputHeight(const TIEJpegDecompressor* D);
int32_t IEJpegGetOutputComponents(const TIEJpegDecompressor* D);
int32_t IEJpegGetOutputScanline(const TIEJpegDecompressor* D);
// Rows of samples from the decompressor's memory pool (0 image, 1 permanent); freed with it.
uint8_t** IEJpegAllocSampleArray(TIEJpegDecompressor* D, int32_t Pool, int32_t SamplesPerRow, int32_t Rows);
int32_t IEJpegReadScanlines(TIEJpegDecompressor* D, uint8_t** Rows, int32_t MaxLines);
void IEJpegFinishDecompress(TIEJpegDecompressor* D);
// Whether the data ended before the frame did: the coded data ran into a marker (the rest
// of the frame is padded grey), the refill routine had no more bytes before the end-of-image
// marker, or a progressive frame lacks scans. The JPEG reader judges a cut-short file so.
bool IEJpegDataEndedEarly(const TIEJpegDecompressor* D);

}  // namespace imaging
