// Portable anymap codec: bitmaps, greymaps and pixmaps in ASCII and binary form, 8- and
// 16-bit samples. The registry entry points ReadPXMStream / WritePXMStream live here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/stream.h"

namespace imaging {

// The largest width or height the reader takes, so that a header cannot ask for an absurd
// allocation; the writer refuses a picture with a side above it (the abort flag, nothing
// written).
constexpr int64_t PXMMaxSide = 0x7FFFFFF;

// Next header token: a run of ASCII letters and digits, or "#" followed by a comment's
// trimmed text; empty at the end of the stream.
std::string ReadPXMHeaderToken(platform::TStream& Stream);

}  // namespace imaging
