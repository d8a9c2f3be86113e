// Reads arbitrary bytes as a DICOM file: the element walk and every pixel decoder (native,
// RLE, lossless JPEG, and the JPEG and JPEG 2000 readers it hands frames to), for the first
// frame and for a later one.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image_memory_limit.h"
#include "imaging/codecs/dicom/dicom_reader.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/formats/ie_formats_startup.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  imaging::IEJ2000StaticInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (int32_t frame : {0, 2}) {
    platform::TPointerStream s(Data, int64_t(Size));
    imaging::TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    imaging::TIOParamsVals params(nullptr);
    params.ImageIndex = frame;
    std::atomic<bool> aborting{false};
    imaging::TIEProgressRec rec;
    rec.Aborting = &aborting;
    imaging::ReadDICOMStream(s, params, b, false, rec);
  }
  return 0;
}
