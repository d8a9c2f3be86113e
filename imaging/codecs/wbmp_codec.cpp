#include "imaging/codecs/wbmp_codec.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

namespace {

// False when the handler changed the picture whose rows the loop addresses: it stops there.
bool ReportRow(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int32_t Row, int32_t Height) {
  return !Progress.fOnProgress.Assigned() ||
         IEGuardedProgress(Sized, Progress, static_cast<int32_t>(int64_t(Row) * 100 / Height));
}

void WriteWBMPInteger(std::vector<uint8_t>& Out, uint32_t V) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(V & 0x7F);
    V >>= 7;
  } while (V != 0);
  while (n > 1) Out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  Out.push_back(groups[0]);
}

}  // namespace

int32_t ReadWBMPInteger(platform::TStream& Stream) {
  int32_t v = 0;
  for (int32_t i = 0; i < WBMPIntegerBytes; ++i) {
    uint8_t b;
    if (Stream.Read(&b, 1) != 1) return -1;
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return v;
  }
  return -1;
}

void ReadWBMPStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  const int32_t type = ReadWBMPInteger(Stream);
  const int32_t fixed = ReadWBMPInteger(Stream);
  // Width and height are kept in full, up to WBMPMaxSide.
  const int32_t w = ReadWBMPInteger(Stream);
  const int32_t h = ReadWBMPInteger(Stream);
  if (type != 0 || fixed != 0 || w < 1 || h < 1) {
    Progress.Abort();
    return;
  }
  Params.BitsPerSample = 1;
  Params.SamplesPerPixel = 1;
  Params.Width = w;
  Params.Height = h;
  Params.OriginalWidth = w;
  Params.OriginalHeight = h;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
  Progress.per1 = 100.0 / h;
  if (Preview) return;
  const int64_t rowBytes = (int64_t(w) + 7) / 8;
  // A header larger than the data that follows cannot be a whole file: refuse it before allocating.
  if (IEStreamLeft(Stream, rowBytes * h) < rowBytes * h) {
    Progress.Abort();
    return;
  }
  if (!Bitmap.Allocate(w, h, ie1g)) {
    Progress.Abort();
    return;
  }
  // Both this format and ie1g store 1 = white, so rows are copied as they are.
  const TIEBitmapGuard sized{&Bitmap};
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    if (Stream.Read(row, rowBytes) != rowBytes) {
      Progress.Abort();
      return;
    }
    if (!ReportRow(sized, Progress, y, h)) return;
  }
}

namespace {

void WriteWBMP(platform::TStream& Stream, TIEBitmap& Bitmap, TIEProgressRec& Progress) {
  const int32_t w = Bitmap.Width(), h = Bitmap.Height();
  if (w < 1 || h < 1 || w > WBMPMaxSide || h > WBMPMaxSide) {
    Progress.Abort();
    return;
  }
  TIEBitmap* src = &Bitmap;
  std::unique_ptr<TIEBitmap> copy;
  if (Bitmap.PixelFormat() != ie1g) {
    // One that cannot be made writes nothing, with the abort flag.
    if (!(copy = IEWriterCopy(Bitmap, ie1g, Progress))) return;
    src = copy.get();
  }
  Progress.per1 = 100.0 / h;
  std::atomic<bool> aborting{false};
  std::vector<uint8_t> head;
  WriteWBMPInteger(head, 0);
  WriteWBMPInteger(head, 0);
  WriteWBMPInteger(head, static_cast<uint32_t>(w));
  WriteWBMPInteger(head, static_cast<uint32_t>(h));
  IEStreamWriteChecked(Stream, aborting, head.data(), static_cast<int64_t>(head.size()));
  const int32_t rowBytes = (w + 7) / 8;
  std::vector<uint8_t> out(static_cast<size_t>(rowBytes));
  const TIEBitmapGuard sized{src};
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(src->ScanLine(y));
    std::copy(row, row + rowBytes, out.begin());
    // Padding bits past the last pixel are written as 0.
    if (w % 8) out.back() &= static_cast<uint8_t>(0xFF00 >> (w % 8));
    IEStreamWriteChecked(Stream, aborting, out.data(), rowBytes);
    if (!ReportRow(sized, Progress, y, h)) return;
  }
  if (aborting) Progress.Abort();
}

}  // namespace

void WriteWBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& /*Params*/,
                     TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress, [&](platform::TStream& S, TIEProgressRec& R) { WriteWBMP(S, Bitmap, R); });
}

}  // namespace imaging
