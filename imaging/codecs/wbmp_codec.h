// Wireless bitmap codec (type 0, one bit per pixel, 1 = white). The registry entry points
// ReadWBMPStream / WriteWBMPStream live here.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

// Multi-byte integer: 7 bits per byte, most significant group first, bit 0x80 on every byte
// but the last. Returns -1 at the end of the stream or when more than four bytes carry on.
int32_t ReadWBMPInteger(platform::TStream& Stream);

}  // namespace imaging
