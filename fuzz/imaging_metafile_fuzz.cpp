// Enhanced and Windows metafiles (the metafile import's reader and player) on arbitrary
// bytes: EInvalidGraphic, or a picture played onto a small surface. The first byte picks the
// surface (24-bit or 1-bit) and whether the picture is stretched or played at a fixed size,
// so mapping and clipping run through more than one frame. The bytes are also read from a
// stream, which must stop after the end record and give the same metafile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const uint8_t mode = Data[0];
  platform::TMetafile m;
  try {
    m.LoadFromBytes(Data + 1, Size - 1);
  } catch (const platform::EInvalidGraphic&) {
    return 0;
  }
  platform::TPointerStream s(Data + 1, int64_t(Size - 1));
  platform::TMetafile streamed;
  streamed.LoadFromStream(s);
  const bool same = streamed.Complete() == m.Complete() && streamed.Data() == m.Data() &&
                    streamed.Width() == m.Width() && streamed.Height() == m.Height();
  // A placeable Windows metafile's 22-byte header is read, and left out of Data.
  const bool placeable = !m.Enhanced() && Size >= 5 && Data[1] == 0xD7 && Data[2] == 0xCD && Data[3] == 0xC6 &&
                         Data[4] == 0x9A;
  if (!same || (m.Complete() && s.Position() != int64_t(m.Data().size()) + (placeable ? 22 : 0))) std::abort();
  platform::TBitmap b;
  b.SetPixelFormat(mode & 1 ? platform::TPixelFormat::pf1bit : platform::TPixelFormat::pf24bit);
  b.SetSize(48, 40);
  const platform::TRect r = mode & 2 ? platform::Rect(-7, 5, 60, 30) : platform::Rect(0, 0, 48, 40);
  m.Play(*b.Canvas()->Handle(), r);
  return 0;
}
