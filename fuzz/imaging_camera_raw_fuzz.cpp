// Identifies arbitrary bytes as a camera RAW file and, when they identify, loads the sensor
// data (full and half size) and develops it into an 8-bit or 16-bit bitmap, straightening
// diagonal layouts: every bound on sizes, offsets, nesting, tables and curves must hold, and
// the only exceptions are the decoder's own.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image_memory_limit.h"
#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/codecs/raw/raw_identify.h"
#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/codecs/raw/raw_state.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream stream(Data, int64_t(Size));
  std::atomic<bool> aborting{false};
  auto s = std::make_unique<imaging::TIERAWState>();
  s->Progress.Aborting = &aborting;
  s->FourColorRGB = Size % 3 == 0;
  imaging::InitRAWState(*s, stream);
  try {
    if (imaging::IdentifyRAW(*s) != 0 || !s->LoadRaw) return 0;
    imaging::RAWFitFrameToData(*s);
    // Keep runs fast: fewer visible rows than the table gives must still keep every loader
    // inside the pixel array.
    if (s->Width > 0 && int64_t(s->Height) * s->Width > (int64_t(1) << 19))
      s->Height = std::max<int32_t>(1, int32_t((int64_t(1) << 19) / s->Width));
    s->Shrink = (Size & 1) && s->Filters ? 1 : 0;
    s->IHeight = (s->Height + s->Shrink) >> s->Shrink;
    s->IWidth = (s->Width + s->Shrink) >> s->Shrink;
    if (!imaging::RAWAllocImage(*s)) return 0;
    imaging::RAWSeek(*s, s->DataOffset);
    s->LoadRaw(*s);
    if (aborting) return 0;
    // Development runs on the top rows of a large frame, which keeps each run short.
    s->Width = s->IWidth;
    s->Height = std::min<int32_t>(s->IHeight, std::max<int32_t>(1, (1 << 16) / std::max(s->IWidth, 1)));
    s->UseAutoWB = Size % 5 == 1;
    s->UseCameraWB = Size % 7 == 1;
    s->Bands = Size % 4 == 0 ? 3 : 1;
    if (s->IsFoveon)
      imaging::foveon_interpolate(*s);
    else
      imaging::RAWScaleColors(*s);
    imaging::RAWInterpolate(*s);
    imaging::RAWConvertToRGB(*s);
    const bool wide = Size % 3 == 1;
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    if (imaging::RAWWriteBitmap(*s, imaging::RAWGammaTable(*s, imaging::RAWWhitePoint(*s), wide), wide, b) &&
        s->FujiRotate)
      imaging::RAWStraightenDiagonal(b);
  } catch (const platform::Exception&) {
  }
  return 0;
}
