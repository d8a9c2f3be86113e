// Rectangles given by callers, clipped to images in 64-bit arithmetic: coordinates and sizes
// may be anything an int32_t holds, and no sum or difference of them can wrap on the way to
// the part that lies inside the images.
#pragma once

#include <cstdint>

namespace imaging {

// The part of a rectangle copy that lies inside both images, as positions and a size that
// fit both.
struct TIECopyRect {
  int32_t SrcX = 0, SrcY = 0, DstX = 0, DstY = 0, Width = 0, Height = 0;
};

// A copy of Width x Height pixels from (SrcX, SrcY) of a SrcW x SrcH image to (DstX, DstY)
// of a DstW x DstH image: pixel (SrcX + i, SrcY + j) goes to (DstX + i, DstY + j) wherever
// both lie inside their images. False when no pixel does.
bool IEClipCopyRect(int64_t SrcX, int64_t SrcY, int64_t Width, int64_t Height, int64_t DstX, int64_t DstY,
                    int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, TIECopyRect& Out);

// The inclusive span A..B cut to 0..N-1; False when nothing of it is left.
bool IEClipSpan(int64_t& A, int64_t& B, int64_t N);

// A 64-bit coordinate brought into the int32_t range. A position past either end of that
// range lies outside every image, and so does the value it is brought to, as long as the
// extent it starts is below 2^31.
int32_t IESaturate32(int64_t v);

}  // namespace imaging
