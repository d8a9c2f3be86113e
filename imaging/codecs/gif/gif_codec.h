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

// Where a walk over a file's frames stopped: frames read in turn (0, 1, 2...) each start where
// the one before ended, instead of walking the frames before them again.
struct TGIFResume {
  bool Valid = false;
  int64_t Position = 0;   // just after the last frame read
  int32_t NextFrame = 0;  // the frame that follows it
  int32_t FrameCount = 0; // the file's frames, counted by the first, whole walk
  TGIFColorTable Global{};
  int32_t GlobalCode = 0;
};

// ReadGIFStream for frames read one after the other: the frame GIFImageIndex, from Resume's
// point when that is the next frame (the comments and the frame count then stay as the first,
// whole walk left them), else by a whole walk. Resume says where the frame read ended.
void ReadGIFFrames(platform::TStream& Stream, TIEBitmap& Bitmap, int32_t& FrameCount, TIOParamsVals& Params,
                   TIEProgressRec& Progress, TIEMask*& TranspMask, TGIFResume& Resume);

// The most pixels LZW data of DataBytes bytes can give; a frame larger than that is damaged.
int64_t GIFMostPixels(int64_t DataBytes);
// The fewest bytes of LZW data that can give Pixels pixels: a frame whose stream holds fewer
// is refused before anything is allocated.
int64_t GIFLeastBytes(int64_t Pixels);

}  // namespace imaging
