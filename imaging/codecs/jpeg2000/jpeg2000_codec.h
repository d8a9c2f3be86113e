// JPEG 2000 files (JP2) and bare code streams through the JPEG 2000 library adapter. The
// entry points ReadJPEG2000Stream and WriteJPEG2000Stream are declared with the other
// formats' (and the probes IsJP2, IsJ2K) in imaging/formats/ie_formats_services.h; the
// module's start-up steps in imaging/formats/ie_formats_startup.h.
#pragma once

#include <cstdint>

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

}  // namespace imaging
