#include "imaging/codecs/bmp_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_quantizer.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/processing/ie_color_ops.h"
#include "platform/rtl/numbers.h"

namespace imaging {

namespace {

bool Aborted(const TIEProgressRec& Progress) { return Progress.Aborting && *Progress.Aborting; }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v), Put16(p + 2, v >> 16); }

// One channel of a bit-field pixel. Colours take the field's top 8 bits, a narrower field
// shifted to the top of the byte (5 bits give 0..248), as stored files are read; an alpha
// field is widened over the full range, so that a set one-bit alpha is opaque.
struct TField {
  uint32_t Mask = 0;
  int32_t Shift = 0, Bits = 0;
  explicit TField(uint32_t m = 0) : Mask(m) {
    if (!m) return;
    while (!(m & 1u)) m >>= 1, ++Shift;
    while (m & 1u) m >>= 1, ++Bits;
  }
  uint8_t Get(uint32_t px) const {
    if (!Bits) return 0;
    const uint32_t v = (px & Mask) >> Shift;
    return Bits >= 8 ? uint8_t(v >> (Bits - 8)) : uint8_t(v << (8 - Bits));
  }
  uint8_t GetAlpha(uint32_t px) const {
    if (!Bits) return 0;
    const uint32_t v = (px & Mask) >> Shift;
    return Bits >= 8 ? uint8_t(v >> (Bits - 8)) : uint8_t(v * 255 / ((1u << Bits) - 1));
  }
};

void Report(TIEProgressRec& Progress, int64_t done, int32_t height, int32_t& last) {
  if (!Progress.fOnProgress.Assigned() || height <= 0) return;
  const int32_t pct = int32_t(done * 100 / height);
  if (pct != last) Progress.fOnProgress(Progress.Sender, last = pct);
}

// The same for a loop that addresses the picture's rows: False once the handler changed it.
bool Report(const TIEBitmapGuard& Sized, TIEProgressRec& Progress, int64_t done, int32_t height, int32_t& last) {
  if (!Progress.fOnProgress.Assigned() || height <= 0) return true;
  const int32_t pct = int32_t(done * 100 / height);
  if (pct == last) return true;
  last = pct;
  return IEGuardedProgress(Sized, Progress, pct);
}

// Run-length pixel data into rows of indices (one byte per pixel); Rows holds width * height.
// False when the data ends before the picture does: neither the end-of-bitmap code nor the
// end of the last row was reached.
bool DecodeRLE(const uint8_t* Data, int64_t Length, bool Four, int32_t Width, int32_t Height,
               std::vector<uint8_t>& Rows, TIEProgressRec& Progress) {
  int64_t p = 0;
  int32_t x = 0, k = 0, last = -1;
  // Pixels past the row's end are dropped: writers pad run-length rows to the row's stored
  // length (ImageMagick codes a row of 13 as 16 pixels), so they are not the row's last pixel.
  auto put = [&](uint8_t v) {
    if (k < Height && x < Width) Rows[size_t(k) * Width + x] = v;
    x = std::min(x + 1, Width);
  };
  while (p + 1 < Length && k < Height) {
    const uint8_t a = Data[p], b = Data[p + 1];
    p += 2;
    if (a > 0) {
      for (int32_t i = 0; i < a; ++i) put(Four ? uint8_t(i % 2 ? b & 15 : b >> 4) : b);
    } else if (b == 0) {
      ++k, x = 0;
      Report(Progress, k, Height, last);
      if (Aborted(Progress)) return true;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      if (p + 1 >= Length) return false;
      x = std::min(x + Data[p], Width), k += Data[p + 1];
      p += 2;
    } else {
      const int64_t bytes = Four ? (b + 1) / 2 : b;
      if (p + bytes > Length) return false;
      for (int32_t i = 0; i < b; ++i) put(Four ? uint8_t(i % 2 ? Data[p + i / 2] & 15 : Data[p + i / 2] >> 4) : Data[p + i]);
      p += bytes + (bytes & 1);
    }
  }
  // Writers may leave out the codes after the last pixel.
  return k >= Height || (k == Height - 1 && x >= Width);
}

}  // namespace

void ReadBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                   TIEProgressRec& Progress) {
  const int64_t start = Stream.Position();
  uint32_t dataOffset = 0, fileSize = 0;
  if (!Params.IsResource) {
    uint8_t fh[14];
    if (Stream.Read(fh, 14) != 14 || fh[0] != 'B' || fh[1] != 'M') return Progress.Abort();
    fileSize = LE32(fh + 2);
    dataOffset = LE32(fh + 10);
  }
  uint8_t h[124] = {};
  if (Stream.Read(h, 4) != 4) return Progress.Abort();
  const uint32_t headerSize = LE32(h);
  if (headerSize < 12) return Progress.Abort();
  const int32_t readSize = int32_t(std::min<uint32_t>(headerSize, sizeof(h)));
  if (Stream.Read(h + 4, readSize - 4) != readSize - 4) return Progress.Abort();
  if (headerSize > sizeof(h)) Stream.Seek(int64_t(headerSize) - int64_t(sizeof(h)), platform::soCurrent);
  Params.FreeColorMap();

  int32_t width, height, bits;
  uint32_t compression = 0, imageSize = 0;
  bool topDown = false;
  int32_t entrySize = 4, colors = 0;
  TField red(0x7C00), green(0x03E0), blue(0x001F), alphaField;
  if (headerSize == 12) {
    Params.BMPVersion = 2;
    width = LE16(h + 4), height = LE16(h + 6), bits = LE16(h + 10);
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
    entrySize = 3;
    if (bits <= 8) colors = 1 << bits;
  } else {
    if (headerSize < 40) return Progress.Abort();
    Params.BMPVersion = headerSize == 64 ? 3 : headerSize == 40 ? 1 : 0;
    width = int32_t(LE32(h + 4));
    height = int32_t(LE32(h + 8));
    if (height < 0) {
      if (height == INT32_MIN) return Progress.Abort();
      height = -height, topDown = true;
    }
    bits = LE16(h + 14);
    compression = LE32(h + 16);
    imageSize = LE32(h + 20);
    const int32_t dx = int32_t(platform::Round(int32_t(LE32(h + 24)) / 100.0 * 2.54));
    const int32_t dy = int32_t(platform::Round(int32_t(LE32(h + 28)) / 100.0 * 2.54));
    Params.SetDpiX(dx > 0 ? dx : DefaultDpiX);
    Params.SetDpiY(dy > 0 ? dy : DefaultDpiY);
    colors = int32_t(std::min<uint32_t>(LE32(h + 32), 257));
    if (colors > 256) colors = 0;
    if (colors == 0 && bits <= 8) colors = 1 << bits;
    // Headers of 52 bytes and more carry the masks themselves (56 and more an alpha mask).
    if (compression == 3 && headerSize >= 52) {
      red = TField(LE32(h + 40)), green = TField(LE32(h + 44)), blue = TField(LE32(h + 48));
      if (headerSize >= 56) alphaField = TField(LE32(h + 52));
    }
  }
  // Sizes the reader does not take make a damaged file, never a preview that leaves the
  // previous image in the bitmap.
  if (!Preview && (width <= 0 || height <= 0 || width > BMPMaxSide || height > BMPMaxSide)) return Progress.Abort();
  if (colors > 0) {
    Params.ColorMap = std::make_unique<TRGB[]>(size_t(colors));
    Params.ColorMapCount = colors;
    for (int32_t i = 0; i < colors; ++i) {
      uint8_t e[4] = {};
      if (Stream.Read(e, entrySize) != entrySize) return Progress.Abort();
      Params.ColorMap[i] = TRGB{e[0], e[1], e[2]};
    }
  }
  if (compression == 3 && headerSize < 52) {
    uint8_t m[12] = {};
    if (Stream.Read(m, 12) != 12) return Progress.Abort();
    red = TField(LE32(m)), green = TField(LE32(m + 4)), blue = TField(LE32(m + 8));
  }
  Params.SetImageCount(1);
  if (compression == 0 || compression == 3)
    Params.BMPCompression = 0;
  else if (compression == 1 || compression == 2)
    Params.BMPCompression = 1;
  Params.Width = Params.OriginalWidth = width;
  Params.Height = Params.OriginalHeight = height;
  switch (bits) {
    case 1: Params.BitsPerSample = 1, Params.SamplesPerPixel = 1; break;
    case 4: Params.BitsPerSample = 4, Params.SamplesPerPixel = 1; break;
    case 8: Params.BitsPerSample = 8, Params.SamplesPerPixel = 1; break;
    case 16: Params.BitsPerSample = 5, Params.SamplesPerPixel = 3; break;
    case 24: Params.BitsPerSample = 8, Params.SamplesPerPixel = 3; break;
    case 32: Params.BitsPerSample = 8, Params.SamplesPerPixel = 4; break;
    default: break;
  }
  if (dataOffset != 0) Stream.SetPosition(start + dataOffset);
  if (Preview) return;

  const bool native = Params.NativePixelFormat && (bits == 4 || bits == 8);
  const TIEPixelFormat format = bits == 1 ? ie1g : native ? ie8p : ie24RGB;
  const int64_t pixelBytes = int64_t(height) * (bits == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * (native ? 1 : 3));
  const bool rle = (bits == 4 && compression == 2) || (bits == 8 && compression == 1);
  // Run-length codes reach at most 255 pixels per two bytes; raw rows are bounded as the
  // other readers bound them.
  const int64_t maxRatio = rle ? 128 * (native ? 1 : 3) : 256;
  if (!IEStreamCanFill(Stream, Stream.Position(), pixelBytes, maxRatio)) return Progress.Abort();
  // The file ends where its header's file size says, past what follows its pixel data (an
  // embedded colour profile): the stream is left there, so that a picture after it loads. A
  // size that ends before the pixel data do, or past the stream's end, does not count.
  const int64_t fileEnd = start + int64_t(fileSize);
  auto leaveAtFileEnd = [&] {
    const int64_t at = Stream.Position();
    if (fileSize > 0 && fileEnd > at) Stream.SetPosition(at + IEStreamLeft(Stream, fileEnd - at));
  };
  if (!Bitmap.Allocate(width, height, format)) return Progress.Abort();
  // The file's palette as read: a progress handler may free the parameters' copy.
  const std::vector<TRGB> palette(Params.ColorMap.get(), Params.ColorMap.get() + (colors > 0 ? colors : 0));
  if (native) {
    for (int32_t i = 0; i < 256; ++i) Bitmap.SetPaletteColor(i, i < colors ? palette[size_t(i)] : TRGB{});
  }
  // Indices past the entries read give black.
  auto color = [&](uint8_t i) { return i < colors ? palette[i] : TRGB{}; };
  auto putIndexRow = [&](int32_t y, const uint8_t* idx) {
    auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    if (native) {
      std::memcpy(dst, idx, size_t(width));
      return;
    }
    for (int32_t x = 0; x < width; ++x) {
      const TRGB c = color(idx[x]);
      dst[x * 3] = c.b, dst[x * 3 + 1] = c.g, dst[x * 3 + 2] = c.r;
    }
  };
  auto rowOf = [&](int32_t k) { return topDown ? k : height - 1 - k; };
  const bool ignoreAlpha = !Params.BMPHandleTransparency;
  int32_t last = -1;

  if (rle) {
    // The data run for the image size the header states, else to the file's end as its file
    // size says, else to the stream's end; they are read as far as the stream holds them.
    const int64_t at = Stream.Position();
    const int64_t length = imageSize > 0 ? int64_t(imageSize)
                           : fileEnd > at ? fileEnd - at
                                          : IEStreamLeft(Stream, INT64_MAX);
    std::vector<uint8_t> data;
    IEReadItems(Stream, length, 1, data);
    leaveAtFileEnd();
    std::vector<uint8_t> rows(size_t(width) * height, 0);
    const TIEBitmapGuard sized{&Bitmap};
    const bool complete = DecodeRLE(data.data(), int64_t(data.size()), bits == 4, width, height, rows, Progress);
    // The handler heard of the decoding: the picture must still be the one sized above.
    if (sized.Changed()) return Progress.Abort();
    for (int32_t k = 0; k < height; ++k) putIndexRow(rowOf(k), &rows[size_t(k) * width]);
    if (!complete) Progress.Abort();
    return;
  }
  // Pixel data this reader has no decoder for leaves nothing worth showing.
  if ((bits == 4 || bits == 8) && compression != 0) return Progress.Abort();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Progress.Abort();
  if (bits == 1 && compression != 0) return Progress.Abort();

  const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> buf(rowBytes), idx(static_cast<size_t>(width));
  TIEBitmap* alpha = nullptr;
  bool anyNonZero = false, anyNot255 = false;
  // A header that declares an alpha mask is always honoured; the option decides only for
  // files whose fourth byte has no declared meaning.
  const bool declaredAlpha = compression == 3 && alphaField.Bits > 0 && (bits == 16 || bits == 32);
  // Every row writes all of its alpha: a new channel is not filled first (rows a stop leaves
  // unread are, below).
  const bool freshAlpha = !Bitmap.HasAlphaChannel();
  if (declaredAlpha || (bits == 32 && !ignoreAlpha)) {
    alpha = Bitmap.GetAlphaChannelToOverwrite();
    if (!alpha) return Progress.Abort();
    alpha->Full = false;
  }
  auto storeAlpha = [&](uint8_t* a, int32_t x, uint8_t v) {
    a[x] = v;
    anyNonZero |= v != 0;
    anyNot255 |= v != 255;
  };
  // The padding of the last row may be missing; its pixels may not.
  const int64_t pixelRowBytes = (int64_t(width) * bits + 7) / 8;
  // Rows of a stream in memory that are there whole are read where they lie.
  auto* memory = bits == 24 ? nullptr : dynamic_cast<platform::TCustomMemoryStream*>(&Stream);
  int32_t k = 0;
  const TIEBitmapGuard sized{&Bitmap};
  for (; k < height && !Aborted(Progress); ++k) {
    const int32_t y = rowOf(k);
    auto* dst = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    auto* a = alpha ? static_cast<uint8_t*>(alpha->ScanLine(y)) : nullptr;
    const uint8_t* in = buf.data();
    const int64_t at = memory ? memory->Position() : 0;
    if (memory && memory->Size() - at >= int64_t(rowBytes)) {
      in = memory->Memory() + at;
      memory->Seek(int64_t(rowBytes), platform::soCurrent);
    } else {
      // Bytes the stream does not hold read as 0. 24-bit pixels go straight into the row.
      uint8_t* into = bits == 24 ? dst : buf.data();
      const int64_t want = bits == 24 ? pixelRowBytes : int64_t(rowBytes);
      const int64_t got = std::max<int64_t>(0, Stream.Read(into, want));
      if (got < want) std::memset(into + got, 0, size_t(want - got));
      if (got < pixelRowBytes) Progress.Abort();
      if (bits == 24 && got == want && rowBytes > size_t(want)) Stream.Read(buf.data(), int64_t(rowBytes) - want);
    }
    switch (bits) {
      case 1: std::memcpy(dst, in, size_t(width + 7) / 8); break;
      case 4:
        for (int32_t x = 0; x < width; ++x) idx[x] = x % 2 ? in[x / 2] & 15 : in[x / 2] >> 4;
        putIndexRow(y, idx.data());
        break;
      case 8: putIndexRow(y, in); break;
      case 16:
        for (int32_t x = 0; x < width; ++x) {
          const uint32_t px = LE16(&in[x * 2]);
          dst[x * 3] = blue.Get(px), dst[x * 3 + 1] = green.Get(px), dst[x * 3 + 2] = red.Get(px);
          if (a) storeAlpha(a, x, alphaField.GetAlpha(px));
        }
        break;
      case 24: break;
      case 32: {
        const bool fields = compression == 3;
        if (!fields) {
          IESplitBGRARow(in, dst, a, width);
          if (a) {
            uint8_t any = 0, all = 255;
            IEFoldOrAnd(a, width, any, all);
            anyNonZero |= any != 0;
            anyNot255 |= all != 255;
          }
          break;
        }
        for (int32_t x = 0; x < width; ++x) {
          const uint32_t px = LE32(&in[x * 4]);
          dst[x * 3] = blue.Get(px), dst[x * 3 + 1] = green.Get(px), dst[x * 3 + 2] = red.Get(px);
          if (a) storeAlpha(a, x, alphaField.Bits ? alphaField.GetAlpha(px) : uint8_t(px >> 24));
        }
        break;
      }
      default: break;
    }
    // Rows and alpha rows are addressed by the size set above: a changed picture stops here.
    if (!Report(sized, Progress, k, height, last)) return;
  }
  leaveAtFileEnd();
  if (alpha && freshAlpha)
    for (; k < height; ++k) std::memset(alpha->ScanLine(rowOf(k)), 255, size_t(width));
  if (bits == 1 && colors == 2 && palette[0] == TRGB{255, 255, 255} && palette[1] == TRGB{0, 0, 0}) {
    for (int32_t y = 0; y < height; ++y) {
      auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
      for (int32_t i = 0; i < (width + 7) / 8; ++i) row[i] = uint8_t(~row[i]);
    }
  }
  if (alpha && (!anyNonZero || !anyNot255)) Bitmap.RemoveAlphaChannel();
}

int32_t EncodeRLE8Row(const uint8_t* Row, int32_t Count, uint8_t* Out) {
  int32_t o = 0, pos = 0, lit = 0;
  auto flush = [&](int32_t end) {
    while (lit < end) {
      const int32_t n = std::min(255, end - lit);
      if (n == 1) {
        Out[o++] = 1, Out[o++] = Row[lit];
      } else if (n == 2) {
        Out[o++] = 1, Out[o++] = Row[lit], Out[o++] = 1, Out[o++] = Row[lit + 1];
      } else {
        Out[o++] = 0, Out[o++] = uint8_t(n);
        std::memcpy(Out + o, Row + lit, size_t(n));
        o += n;
        if (n & 1) Out[o++] = 0;
      }
      lit += n;
    }
  };
  while (pos < Count) {
    if (pos + 1 < Count && Row[pos] == Row[pos + 1]) {
      flush(pos);
      int32_t run = 2;
      while (pos + run < Count && Row[pos + run] == Row[pos] && run < 255) ++run;
      Out[o++] = uint8_t(run), Out[o++] = Row[pos];
      pos += run;
      lit = pos;
    } else {
      ++pos;
    }
  }
  flush(Count);
  Out[o++] = 0, Out[o++] = 0;
  return o;
}

int32_t EncodeRLE4Row(const uint8_t* Row, int32_t Count, uint8_t* Out) {
  int32_t o = 0, pos = 0, lit = 0;
  auto flush = [&](int32_t end) {
    while (lit < end) {
      const int32_t n = std::min(255, end - lit);
      if (n == 1) {
        Out[o++] = 1, Out[o++] = uint8_t(Row[lit] << 4);
      } else if (n == 2) {
        Out[o++] = 2, Out[o++] = uint8_t(Row[lit] << 4 | (Row[lit + 1] & 15));
      } else {
        Out[o++] = 0, Out[o++] = uint8_t(n);
        const int32_t bytes = (n + 1) / 2;
        for (int32_t i = 0; i < bytes; ++i)
          Out[o++] = uint8_t(Row[lit + i * 2] << 4 | (i * 2 + 1 < n ? Row[lit + i * 2 + 1] & 15 : 0));
        if (bytes & 1) Out[o++] = 0;
      }
      lit += n;
    }
  };
  while (pos < Count) {
    if (pos + 1 < Count && Row[pos] == Row[pos + 1]) {
      flush(pos);
      int32_t run = 2;
      while (pos + run < Count && Row[pos + run] == Row[pos] && run < 255) ++run;
      Out[o++] = uint8_t(run), Out[o++] = uint8_t(Row[pos] << 4 | (Row[pos] & 15));
      pos += run;
      lit = pos;
    } else {
      ++pos;
    }
  }
  flush(Count);
  Out[o++] = 0, Out[o++] = 0;
  return o;
}

namespace {

void WriteBMP(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  auto write = [&](const void* p, int64_t n) {
    if (Stream.Write(p, n) != n) Progress.Abort();
  };
  if (Bitmap.Width() > BMPMaxSide || Bitmap.Height() > BMPMaxSide) return Progress.Abort();
  const int64_t start = Stream.Position();
  int32_t bits = 24;
  // Transparency to keep takes 32 bits whatever depth the params ask for: no other depth
  // holds it.
  if (Params.BMPHandleTransparency && Bitmap.HasAlphaChannel() && !Bitmap.GetAlphaChannel()->Full)
    bits = 32;
  else if (Params.BitsPerSample == 1 || Params.BitsPerSample == 4)
    bits = Params.BitsPerSample;
  else if (Params.SamplesPerPixel == 1)
    bits = 8;
  else if (Bitmap.HasAlphaChannel())
    bits = 32;
  // Rows are read by their real pixel format: convert what the row writers do not know.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* work = &Bitmap;
  const TIEPixelFormat src = Bitmap.PixelFormat();
  const bool keepIndices = src == ie8p && bits == 8;
  const TIEPixelFormat want = bits == 1 ? ie1g : keepIndices ? ie8p : ie24RGB;
  // A picture of exactly two colours keeps them as its palette (the darker as entry 0);
  // any other goes to black and white.
  TRGB twoColours[2] = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
  TRGB first, second;
  if (bits == 1 && src != ie1g) copy = IEConvertTwoColorsTo1Bit(&Bitmap, first, second);
  if (copy) {
    work = copy.get();
    twoColours[0] = first, twoColours[1] = second;
  } else if (src != want) {
    // One that cannot be made writes nothing, with the abort flag.
    if (!(copy = IEWriterCopy(Bitmap, want, Progress))) return;
    work = copy.get();
  }
  const int32_t width = work->Width(), height = work->Height();
  if (width <= 0 || height <= 0) return Progress.Abort();
  const bool core = Params.BMPVersion == 2;
  if (core && (width > 65535 || height > 65535)) return Progress.Abort();
  const int32_t headerSize = core ? 12 : Params.BMPVersion == 3 ? 64 : 40;
  const bool rle = !core && Params.BMPCompression == 1 && (bits == 4 || bits == 8);
  const int32_t colors = bits <= 8 ? 1 << bits : 0;

  uint8_t fh[14] = {'B', 'M'};
  uint8_t ih[64] = {};
  Put32(ih, uint32_t(headerSize));
  if (core) {
    Put16(ih + 4, uint32_t(width)), Put16(ih + 6, uint32_t(height)), Put16(ih + 8, 1);
  } else {
    Put32(ih + 4, uint32_t(width)), Put32(ih + 8, uint32_t(height)), Put16(ih + 12, 1);
    Put32(ih + 16, rle ? (bits == 4 ? 2 : 1) : 0);
    Put32(ih + 24, uint32_t(platform::Round(Params.DpiX / 2.54 * 100)));
    Put32(ih + 28, uint32_t(platform::Round(Params.DpiY / 2.54 * 100)));
    Put32(ih + 32, uint32_t(colors));
    Put32(ih + 36, bits == 32 ? 1u : 1u << (bits % 32));
  }
  write(fh, 14);
  write(ih, headerSize);

  TRGB pal[256] = {};
  std::unique_ptr<TIEQuantizer> quant;
  if (bits == 1) {
    pal[0] = twoColours[0], pal[1] = twoColours[1];
  } else if (bits <= 8) {
    if (keepIndices) {
      for (int32_t i = 0; i < 256; ++i) pal[i] = work->GetPaletteColor(i);
    } else {
      quant = std::make_unique<TIEQuantizer>(*work, pal, colors);
    }
  }
  if (bits <= 8) {
    Params.FreeColorMap();
    Params.ColorMap = std::make_unique<TRGB[]>(size_t(colors));
    std::copy(pal, pal + colors, Params.ColorMap.get());
    Params.ColorMapCount = colors;
    for (int32_t i = 0; i < colors; ++i) {
      const uint8_t e[4] = {pal[i].b, pal[i].g, pal[i].r, 0};
      write(e, core ? 3 : 4);
    }
  }
  const int64_t dataAt = Stream.Position();
  const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
  const size_t pixelBytes = (size_t(width) * bits + 7) / 8;
  std::vector<uint8_t> idx(static_cast<size_t>(width));
  TIEWriteGather gather(Stream, Progress.Aborting);
  // Rows of a bitmap in memory that need neither change nor padding go out from where they are.
  const bool inPlace = bits == 24 && pixelBytes == rowBytes && work->Location() == ieMemory;
  TIEBitmap* alpha = bits == 32 && Bitmap.HasAlphaChannel() && Params.BMPHandleTransparency ? Bitmap.GetAlphaChannel()
                                                                                            : nullptr;
  // Rows are read by the size and format taken above: a handler that changes the picture stops the write.
  const TIEBitmapGuard sized{work, &Bitmap};
  for (int32_t k = 0; k < height && !Aborted(Progress); ++k) {
    if (Progress.fOnProgress.Assigned() && !IEGuardedProgress(sized, Progress, int32_t(int64_t(k) * 100 / height))) {
      gather.Discard();  // rows written in place may be gone
      return;
    }
    const int32_t y = height - 1 - k;
    auto* row = static_cast<const uint8_t*>(work->ScanLine(y));
    if (inPlace) {
      gather.WriteInPlace(row, rowBytes);
      continue;
    }
    if (bits != 1 && bits != 24 && bits != 32) {
      for (int32_t x = 0; x < width; ++x)
        idx[x] = keepIndices ? row[x] : uint8_t(quant->RGBIndex(TRGB{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]}));
      if (rle) {
        uint8_t* o = gather.Reserve(size_t(width) * 2 + 8);
        gather.Commit(size_t(bits == 4 ? EncodeRLE4Row(idx.data(), width, o) : EncodeRLE8Row(idx.data(), width, o)));
        continue;
      }
    }
    uint8_t* out = gather.Reserve(rowBytes);
    std::memset(out + pixelBytes, 0, rowBytes - pixelBytes);
    if (bits == 1 || bits == 24) {
      std::memcpy(out, row, pixelBytes);
    } else if (bits == 32) {
      IEJoinBGRARow(row, alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr, out, width);
    } else if (bits == 8) {
      std::memcpy(out, idx.data(), size_t(width));
    } else {
      std::memset(out, 0, pixelBytes);
      for (int32_t x = 0; x < width; ++x) out[x / 2] |= uint8_t((idx[x] & 15) << (x % 2 ? 0 : 4));
    }
    gather.Commit(rowBytes);
  }
  if (rle) {
    const uint8_t eob[2] = {0, 1};
    gather.Write(eob, 2);
  }
  gather.Flush();
  if (Aborted(Progress)) return;
  const int64_t end = Stream.Position();
  Put32(fh + 2, uint32_t(end - start));
  Put32(fh + 10, uint32_t(dataAt - start));
  if (core) {
    Put16(ih + 10, uint32_t(bits));
  } else {
    Put16(ih + 14, uint32_t(bits));
    Put32(ih + 20, uint32_t(end - dataAt));
  }
  Stream.SetPosition(start);
  write(fh, 14);
  write(ih, headerSize);
  Stream.SetPosition(end);
}

}  // namespace

void WriteBMPStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteBMP(S, Bitmap, Params, R); });
}

}  // namespace imaging
