// The HD Photo library's stream record over one of the program's streams. Private to the
// component.
#pragma once

// The library's headers define macros that clash with the standard library's names: every
// standard header comes before them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging_component/imaging_component.h"

#include <JXRGlue.h>
#undef min
#undef max

namespace platform::wic_detail {

// A record whose Close frees the record only, never the program's stream. The library sees the
// stream from its current position on, as if that were its start: it takes offsets in the
// container as positions.
WMPStream* CreateWmpStream(TStream& Stream);
// Whether a read through the record came up short: the library does not always pass such
// failures on.
bool WmpStreamReadFailed(WMPStream* Record);
void WmpStreamClearReadFailed(WMPStream* Record);
// The program's stream under a record.
TStream& WmpStreamOf(WMPStream* Record);
// Bytes of the stream from the record's start to the stream's end.
int64_t WmpStreamSize(WMPStream* Record);

// The library's pixel-format identifier for one of ours, and back (Other when unknown).
const PKPixelFormatGUID* WmpPixelFormat(TWICPixelFormat Format);
TWICPixelFormat FormatOfWmpPixel(const PKPixelFormatGUID& Guid);

}  // namespace platform::wic_detail
