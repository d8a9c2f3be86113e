// The TIFF writer on whatever the reader makes of arbitrary bytes: probe, load, save with a
// coding chosen by the input, load the saved page again, and insert a page into the input
// bytes themselves. Now and then (as the input's first byte asks) a picture of the input's
// bytes whose rows are longer than a strip is written too, in a lossless coding, and must read
// back the same.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image_memory_limit.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/display/ie_startup.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace imaging;

namespace {

bool Load(platform::TStream& S, TIEBitmap& B, TIOParamsVals& P) {
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  S.SetPosition(0);
  ReadTIFFStream(&B, S, pages, false, mask, rec, P, false, false, false);
  IEAdoptTransparencyMask(B, mask);
  return !aborting;
}

// A picture of 1 to 3 rows, each longer than a strip's half megabyte, filled with the input;
// written uncompressed, LZW, PackBits or deflate, it reads back pixel for pixel.
void WriteWide(const uint8_t* Data, size_t Size) {
  static const uint8_t KLossless[] = {0, 5, 8, 9};
  const int32_t width = 174763 + int32_t(Data[1]) * 997, height = 1 + Data[2] % 3;
  TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  if (!b.Allocate(width, height, ie24RGB)) return;
  size_t at = 3;
  for (int32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < width * 3; ++i, ++at) row[i] = Data[at % Size];
  }
  TIOParamsVals p(nullptr);
  p.TIFFCompression = KLossless[Data[0] >> 6];
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream out;
  WriteTIFFStream(out, false, &b, p, rec);
  if (aborting) return;
  TIEBitmap again;
  again.FileThreshold = INT64_MAX;
  TIOParamsVals q(nullptr);
  if (!Load(out, again, q) || again.Width() != width || again.Height() != height) __builtin_trap();
  for (int32_t y = 0; y < height; ++y)
    if (std::memcmp(again.ScanLine(y), b.ScanLine(y), size_t(width) * 3) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IEStaticInit();
  LimitImageMemory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const uint8_t KCodings[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t pick = Size ? Data[Size - 1] : 0;
  try {
    if (Size >= 4 && (Data[0] & 0x3F) == 0x2A) WriteWide(Data, Size);
    platform::TMemoryStream in;
    if (Size) in.WriteBuffer(Data, int64_t(Size));
    in.SetPosition(0);
    IsTIFF(in);
    IsCameraRAWTIFF(in);
    IsHDPhoto(in);

    TIEBitmap b;
    b.FileThreshold = INT64_MAX;
    TIOParamsVals p(nullptr);
    if (!Load(in, b, p) || b.Width() > 2048 || b.Height() > 2048) return 0;
    p.TIFFCompression = KCodings[pick % 10];
    if (pick & 8) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
    p.TIFFImageIndex = (pick >> 4) & 3;
    if (pick & 64) p.TIFFPhotometric = 7;
    p.TIFFJPEGColorSpace = uint8_t((pick >> 7) + (pick & 1) * 2);

    std::atomic<bool> aborting{false};
    TIEProgressRec rec;
    rec.Aborting = &aborting;
    platform::TMemoryStream out;
    WriteTIFFStream(out, false, &b, p, rec);
    if (!aborting) {
      TIEBitmap again;
      again.FileThreshold = INT64_MAX;
      TIOParamsVals q(nullptr);
      Load(out, again, q);
    }
    // The input is the file to insert into.
    aborting = false;
    in.SetPosition(0);
    WriteTIFFStream(in, true, &b, p, rec);
  } catch (const platform::Exception&) {
  }
  return 0;
}
