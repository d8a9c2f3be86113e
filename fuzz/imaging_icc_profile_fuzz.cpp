// ICC profiles from arbitrary bytes: opened with their texts read, linked with sRGB both
// ways for every pixel layout the codecs hand over, and a few pixels and a small bitmap
// converted. Whatever the bytes, this ends without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_icc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  imaging::TIEICC Icc, SRGB;
  Icc.LoadFromBuffer(Data, static_cast<int64_t>(Size));
  SRGB.LoadSRGB();
  uint8_t In[8 * 6], Out[8 * 4];
  for (size_t i = 0; i < sizeof In; ++i) In[i] = static_cast<uint8_t>(i * 37 + Size);
  for (int32_t Code = 0; Code <= 8; ++Code) {
    Icc.Transform(SRGB, Code, 8, Out, In, 0, 0, imaging::iccBGR);
    Icc.Transform(SRGB, Code, 8, Out, In, 0, 0, imaging::iccCMYK);
  }
  SRGB.Transform(Icc, imaging::iccBGR, 8, Out, In, 0, 0, imaging::iccCMYK);
  SRGB.Transform(Icc, imaging::iccBGR, 8, Out, In, 0, 0, imaging::iccBGR);
  for (const imaging::TIEPixelFormat F : {imaging::ie24RGB, imaging::ieCMYK, imaging::ieRGB48}) {
    imaging::TIEBitmap B;
    if (!B.Allocate(5, 3, F)) std::abort();
    Icc.ConvertBitmap(B, imaging::ie24RGB, SRGB);
  }
  return 0;
}
