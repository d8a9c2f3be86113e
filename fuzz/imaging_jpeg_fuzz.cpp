// Decodes arbitrary bytes as a JPEG file, in both the display and the native pixel format,
// at full size and with the reduced-size decode, and scans it for its length and profile.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/display/ie_startup.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

// The start-up installs the JPEG codec of the EXIF thumbnails. Arithmetic-coded data of any
// ratio decodes (a few hundred bytes can ask for a picture as large as the budget), and so do
// the coefficients of data in several scans: a budget of 16 MB keeps every input within the
// run's timeout under the sanitizers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IESetLoadBudget(int64_t(16) << 20);
  imaging::IEStaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  platform::TMemoryStream s;
  if (Size) s.Write(Data, int64_t(Size));
  const bool native = Size && (Data[0] & 1);
  imaging::TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals p(nullptr);
  p.NativePixelFormat = native;
  p.JPEGScale = Size > 1 ? uint8_t(Data[Size - 1] % 5) : 1;
  p.Width = 16;
  p.Height = 16;
  std::atomic<bool> abort{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &abort;
  s.SetPosition(0);
  imaging::ReadJPEGStream(s, b, p, false, rec);
  // The stream scans run on the raw bytes too.
  s.SetPosition(0);
  imaging::IEJpegStreamLength(s);
  imaging::IEJpegLoadICCFromMarkers(s, p);
  return 0;
}
