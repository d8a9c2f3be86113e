// Reads arbitrary bytes as an AVI file and decodes its first frames.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/codecs/avi_frames.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/stream.h"

// Copies the input into a memory stream, hands that stream to the reader, and decodes up to three
// frames into one reused bitmap.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto s = std::make_unique<platform::TMemoryStream>();
  s->Write(Data, int64_t(Size));
  // Writing leaves the position at the end, so it is rewound before Open.
  s->SetPosition(0);
  imaging::TIEAVIReader reader;
  if (!reader.Open(std::move(s))) return 0;
  (void)reader.FrameDelay();
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  for (int32_t i = 0; i < 3 && i < reader.FrameCount(); ++i) {
    int32_t bits = 0;
    reader.ReadFrame(i, b, bits);
  }
  return 0;
}
