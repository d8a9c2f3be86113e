// GIF files: ReadGIFStream (gif_reader.cpp) and WriteGIFStream (gif_writer.cpp) are declared with
// the other formats' entry points in imaging/formats/ie_formats_services.h; the LZW coders they
// reach through the hooks are in gif_lzw.h.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/core/ie_types.h"
#include "imaging/formats/ie_formats_services.h"

namespace imaging {

// A colour table as the codec keeps it: 256 TRGB entries (blue, green, red), the entries past
// the file's table black.
using TGIFColorTable = std::array<TRGB, 256>;

// The most pixels LZW data of DataBytes bytes can give; a frame larger than that is damaged.
int64_t GIFMostPixels(int64_t DataBytes);

}  // namespace imaging
