// The I/O component's general load on arbitrary bytes: content detection picks a codec and
// the codec reads the rest. Whatever happens ends in a loaded image, the abort flag or a
// platform exception; the parameters alone are read the same way. The same bytes handed over
// by a stream that cannot seek (a pipe) load the same as from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image_memory_limit.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "pipe_stream.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace {

struct TOutcome {
  bool Failed = true;
  int32_t Width = 0, Height = 0;
  imaging::TIEPixelFormat Format = imaging::ieNull;
  uint64_t Hash = 0;

  // A failed load's leftovers are not compared, only that both failed.
  bool operator==(const TOutcome& o) const {
    if (Failed || o.Failed) return Failed == o.Failed;
    return Width == o.Width && Height == o.Height && Format == o.Format && Hash == o.Hash;
  }
};

uint64_t HashRows(imaging::TIEBitmap& b) {
  if (b.Width() <= 0 || b.Height() <= 0 || b.IsEmpty()) return 0;
  const int64_t rowBytes = (int64_t(b.Width()) * imaging::IEPixelFormatBits[b.PixelFormat()] + 7) / 8;
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    if (!row) return 1;
    for (int64_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

TOutcome Load(platform::TStream& s, bool paramsOnly) {
  imaging::TVoradIrIO io(nullptr);
  io.IEBitmap()->FileThreshold = INT64_MAX;
  TOutcome r;
  try {
    if (paramsOnly)
      io.ParamsFromStream(s);
    else
      io.LoadFromStream(s);
  } catch (const platform::Exception&) {
    return r;
  }
  if (io.Aborting) return r;
  r.Failed = false;
  if (paramsOnly) {
    r.Width = io.Params().Width;
    r.Height = io.Params().Height;
    return r;
  }
  imaging::TIEBitmap& b = *io.IEBitmap();
  r.Width = b.Width();
  r.Height = b.Height();
  r.Format = b.PixelFormat();
  r.Hash = HashRows(b);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (bool paramsOnly : {false, true}) {
    platform::TMemoryStream s;
    if (Size) s.WriteBuffer(Data, int64_t(Size));
    s.SetPosition(0);
    const TOutcome fromMemory = Load(s, paramsOnly);
    TPipeStream pipe(Data, Size);
    const TOutcome fromPipe = Load(pipe, paramsOnly);
    if (!(fromMemory == fromPipe)) std::abort();
  }
  return 0;
}
