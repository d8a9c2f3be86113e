// WritePCXStream and the run encoder: 1-bit, 4-bit and 8-bit palette images and 24-bit
// three-plane images.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

// Codes one row of one plane and returns the number of bytes put in Output. Source bytes are read
// Stride apart from Start, so one colour can be taken out of interleaved pixels. With Stride 1 the
// bytes 05 05 05 C1 07 give C3 05, C1 C1, 07 and a closing 00. At worst a source byte takes two,
// so Output needs room for 2 * Count + 1.
int32_t PCXEncodeRun(uint8_t* Output, const uint8_t* Source, int32_t Count, int32_t Stride, int32_t Start) {
  int32_t out = 0;
  int32_t i = 0;
  auto at = [&](int32_t k) { return Source[Start + int64_t(k) * Stride]; };
  while (i < Count) {
    const uint8_t b = at(i);
    int32_t n = 1;
    while (i + n < Count && n < 63 && at(i + n) == b) ++n;
    // A count byte has its two top bits set, which leaves six for the length: 100 equal bytes go
    // out as runs of 63 and 37. A single byte of C0 or more would be read as a count, so it gets a
    // count of 1 in front.
    if (n > 1 || b >= 0xC0) Output[out++] = uint8_t(0xC0 + n);
    Output[out++] = b;
    i += n;
  }
  // An odd Count gets one zero byte, the same padding that bytesPerLine allows for in WritePCX.
  if (Count & 1) Output[out++] = 0;
  return out;
}

namespace {

void PutRGB(uint8_t* Out, const TRGB& C) {
  Out[0] = C.r;
  Out[1] = C.g;
  Out[2] = C.b;
}

void WritePCX(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  std::atomic<bool> localAbort{false};
  std::atomic<bool>& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  const int32_t width = Bitmap.Width(), height = Bitmap.Height();
  // The header's sizes are 16-bit.
  if (Bitmap.IsEmpty() || width > 65536 || height > 65536) return Progress.Abort();
  if (Params.SamplesPerPixel > 3) Params.SamplesPerPixel = 3;

  TIEBitmap* image = &Bitmap;
  std::unique_ptr<TIEBitmap> owned;
  TRGB two[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  int32_t depth;
  if (Params.BitsPerSample == 1) {
    depth = 1;
    // IEConvertTwoColorsTo1Bit hands back two colours along with its bitmap, and these go into the
    // header palette. When it gives no bitmap, a plain ie1g copy is used and two keeps black and
    // white.
    if (Bitmap.PixelFormat() != ie1g) {
      TRGB dark, light;
      owned = IEConvertTwoColorsTo1Bit(&Bitmap, dark, light);
      if (owned) {
        two[0] = dark;
        two[1] = light;
      } else if (!(owned = IEWriterCopy(Bitmap, ie1g, Progress))) {
        return;  // nothing written, with the abort flag
      }
    }
  } else {
    depth = Params.BitsPerSample * Params.SamplesPerPixel;
    // Depths the format has no layout for are written as 24-bit.
    if (depth != 4 && depth != 8) depth = 24;
    if (Bitmap.PixelFormat() != ie24RGB && !(owned = IEWriterCopy(Bitmap, ie24RGB, Progress))) return;
  }
  if (owned) image = owned.get();
  if (image->IsEmpty()) return Progress.Abort();

  // Bytes of one row in one plane, then rounded up to even. A width of 13 packs to 2 bytes at 1
  // bit, 7 at 4 bits and 13 at 8 or 24, which makes bytesPerLine 2, 8 and 14.
  const int32_t packed = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
  const int32_t bytesPerLine = packed + (packed & 1);
  std::array<TRGB, 256> palette{};
  std::unique_ptr<TIEQuantizer> quantizer;
  if (depth == 4 || depth == 8) quantizer = std::make_unique<TIEQuantizer>(*image, palette.data(), depth == 4 ? 16 : 256);

  uint8_t h[KPCXHeaderSize] = {};
  h[0] = 10;
  h[1] = uint8_t(Params.PCXVersion);
  h[2] = Params.PCXCompression ? 1 : 0;
  h[3] = uint8_t(depth == 24 ? 8 : depth);
  platform::PutLE16(h + 8, uint16_t(width - 1));
  platform::PutLE16(h + 10, uint16_t(height - 1));
  platform::PutLE16(h + 12, uint16_t(Params.DpiX));
  platform::PutLE16(h + 14, uint16_t(Params.DpiY));
  // 1-bit rows are written with their bits inverted: a set bit is the darker colour, palette
  // entry 1. Readers that take the palette see the same picture either way, and those that
  // ignore it (ImageMagick reads a set bit as black) need this order.
  if (depth == 1) {
    PutRGB(h + 16, two[1]);
    PutRGB(h + 19, two[0]);
  } else if (depth == 4) {
    for (int32_t i = 0; i < 16; ++i) PutRGB(h + 16 + 3 * i, palette[size_t(i)]);
  }
  h[65] = depth == 24 ? 3 : 1;
  platform::PutLE16(h + 66, uint16_t(bytesPerLine));
  platform::PutLE16(h + 68, depth == 24 ? 0 : 1);
  IEStreamWriteChecked(Stream, aborting, h, KPCXHeaderSize);

  const bool encode = Params.PCXCompression != 0;
  std::vector<uint8_t> line(size_t(bytesPerLine) + 2);
  // Room for the worst case of PCXEncodeRun: two bytes for each source byte, and the padding.
  std::vector<uint8_t> coded(size_t(bytesPerLine) * 2 + 4);
  auto put = [&](const uint8_t* Source, int32_t Count, int32_t Stride, int32_t Start) {
    if (encode) {
      IEStreamWriteChecked(Stream, aborting, coded.data(), PCXEncodeRun(coded.data(), Source, Count, Stride, Start));
    } else {
      std::fill(line.begin(), line.end(), 0);
      for (int32_t i = 0; i < Count; ++i) line[size_t(i)] = Source[Start + int64_t(i) * Stride];
      IEStreamWriteChecked(Stream, aborting, line.data(), bytesPerLine);
    }
  };
  std::vector<uint8_t> indices(size_t(packed) + 1);
  const double perRow = 100.0 / height;
  // Rows are read by the size taken above: a handler that changes the picture stops the write.
  const TIEBitmapGuard sized{image};
  for (int32_t y = 0; y < height; ++y) {
    if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(y * perRow))) aborting = true;
    if (aborting) break;
    const auto* row = static_cast<const uint8_t*>(image->ScanLine(y));
    if (depth == 24) {
      // The bitmap keeps blue first and the format wants separate red, green and blue rows, hence
      // offsets 2, 1, 0 with a stride of 3.
      for (int32_t plane : {2, 1, 0}) put(row, width, 3, plane);
    } else if (depth == 1) {
      // Inverting can turn on the unused bits of the last byte, so they are masked off: at width
      // 13 the mask is F8, the top five bits.
      for (int32_t i = 0; i < packed; ++i) indices[size_t(i)] = uint8_t(~row[i]);
      // The bits past the width stay clear.
      if (width & 7) indices[size_t(packed - 1)] &= uint8_t(0xFF00 >> (width & 7));
      put(indices.data(), packed, 1, 0);
    } else {
      const auto* px = reinterpret_cast<const TRGB*>(row);
      // The 4-bit case ORs two pixels into one byte, so what the row before left has to go. The
      // even pixel takes the high half: indices 3 and 10 become 3A.
      std::fill(indices.begin(), indices.end(), 0);
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t i = uint8_t(quantizer->RGBIndex(px[x]));
        if (depth == 8)
          indices[size_t(x)] = i;
        else
          indices[size_t(x >> 1)] |= (x & 1) ? (i & 15) : uint8_t(i << 4);
      }
      put(indices.data(), packed, 1, 0);
    }
  }
  // Readers look for the marker 12 and the 768 palette bytes at the very end of the file, so
  // nothing may follow them.
  if (depth == 8 && !aborting) {
    uint8_t tail[769];
    tail[0] = 12;
    for (int32_t i = 0; i < 256; ++i) PutRGB(tail + 1 + 3 * i, palette[size_t(i)]);
    IEStreamWriteChecked(Stream, aborting, tail, 769);
  }
}

}  // namespace

void WritePCXStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WritePCX(S, Bitmap, Params, R); });
}

}  // namespace imaging
