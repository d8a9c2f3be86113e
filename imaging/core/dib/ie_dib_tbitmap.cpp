// DIB import into a TIEDibbitmap and the copies and 1-bit expansion of GUI-library bitmaps.
#include <array>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/dib/ie_dib_bitmap.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/dib_decode.h"
#include "platform/graphics/drawdib.h"

namespace imaging {

namespace {

// Turns each byte value into eight 3-byte pixels, highest bit first: 0xA0 has the bits of pixels 0
// and 2 set, so its entry is 3 bytes of 255, 3 of 0, 3 of 255 and 15 of 0.
constexpr std::array<uint8_t, 256 * 24> BuildBitExpand24() {
  std::array<uint8_t, 256 * 24> t{};
  for (int32_t v = 0; v < 256; ++v)
    for (int32_t j = 0; j < 8; ++j)
      for (int32_t k = 0; k < 3; ++k) t[size_t(v * 24 + j * 3 + k)] = (v & (0x80 >> j)) ? 255 : 0;
  return t;
}

// Built by the compiler: no start-up work.
constexpr std::array<uint8_t, 256 * 24> BitExpand24 = BuildBitExpand24();

int32_t RowBytes(platform::TBitmap& b) {
  return int32_t((int64_t(b.Width()) * platform::PixelFormatBits(b.PixelFormat()) + 31) / 32 * 4);
}

}  // namespace

const uint8_t* IEBitExpand24(uint8_t v) { return BitExpand24.data() + size_t(v) * 24; }

// Returns -1 when there is no header to read, otherwise the header's bit count, whether or not
// anything was drawn. A check that fails after CreateDIB still leaves a target of the right size.
int32_t IECopyDIBToDibbitmap(const uint8_t* Dib, int64_t Size, TIEDibbitmap& Target, const uint8_t* Bits) {
  if (!Dib || Size < 40) return -1;
  platform::TBitmapInfoHeader h;
  h.ReadFrom(Dib);
  const int32_t n = h.biBitCount;
  if (n != 1 && n != 4 && n != 8 && n != 16 && n != 24 && n != 32) return n;
  // A negative height marks top-down rows and is used by its absolute value; INT32_MIN has none in
  // 32 bits.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return n;
  // The section is made whatever the data hold: what cannot be drawn stays black.
  if (!Target.CreateDIB(h.biWidth, std::abs(h.biHeight), n == 1 ? 1 : 24)) return n;
  if (h.biSize < 40 || h.biSize > uint64_t(Size)) return n;
  int64_t dataOff = h.biSize;
  // A zero biClrUsed means a full colour table: at 8 bits that is 256 entries of 4 bytes, so after
  // a 40-byte header the pixels start at 1064.
  if (n <= 8) dataOff += 4 * int64_t(h.biClrUsed != 0 ? h.biClrUsed : 1u << n);
  // Bit-field masks after a plain header come before the pixels (16 and 32 bits alike).
  else if (h.biCompression == platform::BI_BITFIELDS && h.biSize == 40) dataOff += 12;
  else if (h.biCompression != platform::BI_RGB) return n;
  const uint8_t* data = Bits ? Bits : Dib + dataOff;
  // Keeps the remaining byte count passed on below between 0 and Size, for the caller's Bits and
  // the computed offset alike.
  if (data < Dib || data > Dib + Size) return n;
  std::vector<uint8_t> header;
  if (!platform::CheckPackedDib(Dib, size_t(Size), size_t(Dib + Size - data), header)) return n;
  platform::HDRAWDIB dd = platform::DrawDibOpen();
  platform::DrawDibDraw(dd, Target.DC(), 0, 0, Target.Width(), Target.Height(), header.data(), data, 0, 0,
                        Target.Width(), Target.Height(), 0);
  platform::DrawDibClose(dd);
  return n;
}

void IECopyTBitmap(platform::TBitmap& Source, platform::TBitmap& Target) {
  if (&Source == &Target) return;
  const platform::TPixelFormat pf = Source.PixelFormat();
  if (Source.Width() == 0 || Source.Height() == 0) {
    Target.SetSize(1, 1);
    Target.SetPixelFormat(pf);
    return;
  }
  if (Target.Width() != Source.Width() || Target.Height() != Source.Height() || Target.PixelFormat() != pf) {
    // The format is switched while the target is 1 x 1, and the full size is asked for only in the
    // final format.
    Target.SetSize(1, 1);
    Target.SetPixelFormat(pf);
    Target.SetSize(Source.Width(), Source.Height());
  }
  // Row by row: a bitmap that wraps a caller's rows may have a longer stride.
  const size_t len = size_t(RowBytes(Source));
  for (int32_t y = 0; y < Source.Height(); ++y) std::memcpy(Target.ScanLine(y), Source.ScanLine(y), len);
}

std::unique_ptr<platform::TBitmap> IECloneTBitmap(platform::TBitmap& Source) {
  auto b = std::make_unique<platform::TBitmap>();
  IECopyTBitmap(Source, *b);
  return b;
}

// Source and Target must be two bitmaps, as Target is resized before the rows of Source are read.
void IEExpand1BitTBitmapTo24(platform::TBitmap& Source, platform::TBitmap& Target, const TIEProgressRec& Progress) {
  const int32_t w = Source.Width(), h = Source.Height();
  Target.SetSize(1, 1);
  Target.SetPixelFormat(platform::TPixelFormat::pf24bit);
  Target.SetSize(w, h);
  if (w <= 0 || h <= 0 || Source.PixelFormat() != platform::TPixelFormat::pf1bit) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = Source.ScanLine(y);
    uint8_t* d = Target.ScanLine(y);
    for (int32_t i = 0; i < w / 8; ++i) std::memcpy(d + 24 * i, IEBitExpand24(s[i]), 24);
    // Copies only the 1 to 7 pixels left over: a width of 13 takes 24 bytes for the first eight
    // and 15 for the other five, so nothing is written past the last pixel.
    if (w % 8) std::memcpy(d + 24 * (w / 8), IEBitExpand24(s[w / 8]), size_t(3 * (w % 8)));
    // Dividing by h + 0.5 keeps the last report under 100: 4 rows give 22, 44, 66 and 88.
    if (Progress.fOnProgress.Assigned())
      Progress.fOnProgress(Progress.Sender, int32_t(std::trunc(100 / (h + 0.5) * (y + 1))));
  }
}

}  // namespace imaging
