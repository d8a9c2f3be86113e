// Wireless bitmap codec (type 0, one bit per pixel, 1 = white). The registry entry points
// ReadWBMPStream / WriteWBMPStream live here.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

// Multi-byte integer: 7 bits per byte, most significant group first, bit 0x80 on every byte
// but the last. Returns -1 at the end of the stream or when more than WBMPIntegerBytes bytes
// carry on.
int32_t ReadWBMPInteger(platform::TStream& Stream);

// The bytes of a width or height the reader takes, and so the largest side: the writer refuses
// a picture with a side above it (the abort flag, nothing written).
constexpr int32_t WBMPIntegerBytes = 4;
constexpr int32_t WBMPMaxSide = (1 << (7 * WBMPIntegerBytes)) - 1;

}  // namespace imaging
