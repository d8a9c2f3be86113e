// Content tests of the core formats, run by the detection chain (ie_format_detect.h).
// Each reads from the stream's current position and leaves the position where it was.
#pragma once

#include "platform/rtl/stream.h"

namespace imaging {

bool IsPNG(platform::TStream& Stream);
bool IsICO(platform::TStream& Stream);
bool IsCUR(platform::TStream& Stream);
bool IsTGA(platform::TStream& Stream);
bool IsPXM(platform::TStream& Stream);
bool IsPSD(platform::TStream& Stream);
bool IsWMF(platform::TStream& Stream);
bool IsEMF(platform::TStream& Stream);
// 0xFF 0xD8 0xFF starting at one of the first 150 positions.
bool IsJPEG(platform::TStream& Stream);

}  // namespace imaging
