// DICOM pixel data into the work bitmap: the frame is found (native or encapsulated),
// decoded by transfer syntax (native, RLE, lossless JPEG, baseline JPEG, JPEG 2000),
// palette colour is looked up, gray images are rescaled, windowed and stretched, and
// MONOCHROME1 is inverted. Failures set the context's abort flag.
#pragma once

#include <cstdint>

#include "imaging/codecs/dicom/dicom_context.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Decodes frame Params.ImageIndex (clamped to the last frame and stored back); the stream
// stands at the pixel data value.
void DICOMDecodePixels(TDICOMContext& C);

// PackBits from the stream until Count bytes are produced or the stream ends; a run never
// writes past Count. Returns the number of bytes read from the stream; Produced, when given,
// receives the bytes written to Buffer (fewer than Count when the data ended first).
int64_t DICOMDecodeRLESegment(platform::TStream& Stream, uint8_t* Buffer, int64_t Count, int64_t* Produced = nullptr);

// Rescale slope and intercept, the linear window when one is set, then a stretch of the
// stored values to the full range, over every sample of a gray image (ie8g or ie16g).
void DICOMRescaleWindow8(TDICOMContext& C);
void DICOMRescaleWindow16(TDICOMContext& C);
// Bitwise complement of every sample of a MONOCHROME1 image.
void DICOMInvertMonochrome8(TDICOMContext& C);
void DICOMInvertMonochrome16(TDICOMContext& C);
// Progress Trunc(Row / Total * 100), reported only when it changes. False (and the abort
// flag set) once the handler changed the work bitmap the row loop addresses: the loop stops.
bool DICOMProgress(TDICOMContext& C, int64_t Row, int64_t Total, int32_t& Last);

}  // namespace imaging
