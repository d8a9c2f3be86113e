// Decodes arbitrary bytes as a PCX image and as a DCX file (its first and a later page),
// and inserts a page into the bytes when they pass for a DCX.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image_memory_limit.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  {
    platform::TPointerStream s(Data, int64_t(Size));
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    // A data length past the end, as a stream header may claim.
    imaging::ReadPCXStream(s, b, params, false, rec, int64_t(Size) + 1000);
  }
  for (int32_t page : {0, 5}) {
    aborting = false;
    platform::TPointerStream s(Data, int64_t(Size));
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    params.SetImageIndex(page);
    imaging::ReadDCXStream(s, b, params, false, rec);
    // A load leaves the stream inside its bytes, at the file's end.
    if (!aborting && (s.Position() < 0 || s.Position() > int64_t(Size))) std::abort();
  }
  if (Size < 16384) {
    platform::TMemoryStream m;
    m.Write(Data, int64_t(Size));
    // The file the page goes into is the one at the stream's position.
    m.SetPosition(0);
    imaging::TIEBitmap page(3, 2, imaging::ie24RGB);
    page.Fill(0);
    imaging::TIOParamsVals params(nullptr);
    params.SetImageIndex(1);
    aborting = false;
    imaging::WriteDCXStream(m, page, params, rec);
  }
  return 0;
}
