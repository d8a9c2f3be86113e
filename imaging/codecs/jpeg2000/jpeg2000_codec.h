// JPEG 2000 files (JP2) and bare code streams through the JPEG 2000 library adapter. The
// entry points ReadJPEG2000Stream and WriteJPEG2000Stream are declared with the other
// formats' (and the probes IsJP2, IsJ2K) in imaging/formats/ie_formats_services.h; the
// module's start-up steps in imaging/formats/ie_formats_startup.h.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/formats/ie_formats_services.h"

namespace imaging {

// YCbCr to RGB terms by 8-bit Cr or Cb, built by IEJ2KBuildYCbCrTables at start-up.
extern int32_t IEJ2KCrToR[256];
extern int32_t IEJ2KCbToB[256];
extern int32_t IEJ2KCrToG[256];
extern int32_t IEJ2KCbToG[256];

void IEJ2KBuildYCbCrTables();

// The colour channel number of a component type.
inline int32_t IEJ2KColorType(int32_t Type) { return Type & 0x7FFF; }

// A sample of Precision bits (signed ones moved up by half the range) as 8 bits: the sample
// times 255 over the largest value, rounded down (1 bit gives 0 or 255, 12 bits 4095 255).
uint8_t IEJ2KScaleTo8(int32_t Value, int32_t Precision, bool Signed);

// The first component of a JPEG 2000 image as its samples, one per pixel of the image grid
// (signed samples as they are), for callers that interpret them themselves (DICOM gray
// frames). False when the data is not JPEG 2000 or cannot be decoded.
struct TJ2KGraySamples {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Precision = 0;
  bool Signed = false;
  std::vector<int32_t> Values;
};
bool ReadJPEG2000GraySamples(platform::TStream& Stream, TJ2KGraySamples& Out);

}  // namespace imaging
